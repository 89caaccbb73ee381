/*
 * Checks the rules that decide when clipboard text crosses between a device and a Mac, and the
 * wording shown about it. The policy functions are called as plain functions of their arguments,
 * so each case states the whole situation: connection, host number, switch, what was sent before.
 * Payloads are built with the same Wire encoding that the policy reads back, which ties the
 * sending and receiving halves together. The last test pins the user-facing strings exactly, so a
 * change of wording has to be made there too.
 */
#include <gtest/gtest.h>

#include "tovi/settings/ClipboardCopy.h"
#include "tovi/settings/ClipboardPolicy.h"

using namespace tovi;
using namespace tovi::ClipboardPolicy;

namespace {

// Encodes straight through Wire and so skips the limits that payload() applies. Expected values
// therefore don't depend on the function under test.
Bytes textPayload(std::string_view text) { return Wire::encode(Clipboard{std::string(text), {}, {}}); }

// The defaults describe a state in which sending is allowed, so a test changes just the one
// condition it is about.
DeviceSend sends(std::vector<std::string> strings, bool connected = true, std::optional<std::int64_t> host = 1,
                 bool switchOn = true) {
    return deviceSends(strings, connected, host, switchOn);
}

} // namespace

TEST(ClipboardPolicy, PayloadKeepsTextAndJsonWithinTheirLimits) {
    // Each control character is written as \u00XX: six bytes of JSON. {"text":"…"} adds 11.
    const std::string controls(174'760, '\x01'); // 1048571 bytes of JSON
    struct Case {
        const char* what;
        std::string text;
        bool sends;
    };
    // Two limits apply separately: 262144 bytes of raw text and 1048576 bytes of encoded JSON. The
    // 200000 control characters pass the first but encode to 200000 * 6 + 11 = 1200011 bytes and
    // fail the second. The text limit counts bytes, not characters: 262144 / 3 gives 87381
    // three-byte characters, or 262143 bytes, and the added "a" reaches the limit exactly.
    const std::vector<Case> cases{
        {"empty", "", false},
        {"262144 letters", std::string(262'144, 'a'), true},
        {"262145 letters", std::string(262'145, 'a'), false},
        {"262144 bytes of three-byte characters", [] {
             std::string text;
             for (int i = 0; i < 262'144 / 3; ++i) text += "\u2318";
             return text + "a";
         }(), true},
        {"JSON of exactly 1048576 bytes", controls + "abcde", true},
        {"JSON of 1048577 bytes", controls + "abcdef", false},
        {"200000 control characters", std::string(200'000, '\x1f'), false},
    };
    for (const auto& c : cases) {
        const auto bytes = payload(c.text);
        EXPECT_EQ(bytes.has_value(), c.sends) << c.what;
        // A refused text has no bytes to inspect, and reading the empty optional below would be
        // undefined.
        if (!bytes) continue;
        EXPECT_LE(bytes->size(), maxPayload);
        EXPECT_EQ(Wire::decode<Clipboard>(*bytes), (Clipboard{c.text, {}, {}})) << c.what;
    }
    // 1048571 bytes plus five plain letters is exactly the maximum, which ties maxPayload to the
    // figures in the table.
    EXPECT_EQ(payload(controls + "abcde")->size(), maxPayload);
}

TEST(ClipboardPolicy, SubscribeAndStopPayloads) {
    EXPECT_EQ(asText(subscription()), "{}");
    EXPECT_EQ(asText(stopping()), R"({"stop":true})");
    EXPECT_EQ(asText(*payload("abc")), R"({"text":"abc"})");
}

TEST(ClipboardPolicy, ReceiptWait) {
    // The wait is four round trips, with a floor of four seconds. A round trip of 1500 ms gives 6
    // s and 2500 ms gives 10 s, while 800 ms would give 3.2 s and is raised to 4. Absent, zero and
    // negative measurements also fall back to the floor.
    const std::vector<std::pair<std::optional<std::int64_t>, double>> cases{
        {std::nullopt, 4}, {0, 4}, {800, 4}, {1000, 4}, {1500, 6}, {2500, 10}, {-50, 4}};
    for (const auto& [rtt, seconds] : cases) EXPECT_DOUBLE_EQ(receiptWait(rtt), seconds) << rtt.value_or(-1);
}

TEST(ClipboardPolicy, DeviceSubscription) {
    struct Case {
        std::optional<std::int64_t> host;
        bool switchOn, subscribed;
        SubscriptionStep expected;
    };
    // Each expected pair holds the message to send and whether the device counts as subscribed
    // afterwards. With the host absent, 0 or negative, the subscribed state is dropped without a
    // stop message, even if the device was subscribed. With a host of 1 or more, a message goes
    // out just when the switch and the subscribed state disagree.
    const std::vector<Case> cases{
        {std::nullopt, true, true, {Subscription::none, false}},
        {0, true, false, {Subscription::none, false}},
        {-1, false, true, {Subscription::none, false}},
        {1, true, false, {Subscription::subscribe, true}},
        {1, true, true, {Subscription::none, true}},
        {2, false, true, {Subscription::stop, false}},
        {1, false, false, {Subscription::none, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deviceSubscription(c.host, c.switchOn, c.subscribed), c.expected)
            << c.host.value_or(-99) << c.switchOn << c.subscribed;
    }
}

TEST(ClipboardPolicy, DeviceSendsTheFirstNonEmptyString) {
    EXPECT_EQ(sends({"", "abc"}), (DeviceSend{DeviceSend::Send{textPayload("abc")}}));
    EXPECT_EQ(sends({"", ""}), (DeviceSend{DeviceSend::Nothing{}}));
    EXPECT_EQ(sends({}), (DeviceSend{DeviceSend::Nothing{}}));
    // A later string that would fit is not tried.
    EXPECT_EQ(sends({std::string(262'145, 'a'), "abc"}), (DeviceSend{DeviceSend::TooLong{}}));

    // Each of the four calls breaks one condition: host 0, host absent, switch off, not connected.
    // The answer is Nothing and not TooLong, so there is nothing to report to the user.
    for (const auto& off : {sends({"abc"}, true, 0), sends({"abc"}, true, std::nullopt), sends({"abc"}, true, 1, false),
                            sends({"abc"}, false)}) {
        EXPECT_EQ(off, (DeviceSend{DeviceSend::Nothing{}}));
    }
}

TEST(ClipboardPolicy, DeviceWritesWhatTheMacSent) {
    const auto abc = textPayload("abc");
    // An echo is recognised by both the text and the number stored with it. "abc" at 7 is held
    // back while the current number is 7; a current number of 8, or a remembered text of "abd",
    // lets the write through.
    const Sent sentAbc{"abc", 7};
    // The Mac echoing the device's own text: written again only once the device pasteboard changed.
    EXPECT_EQ(deviceWrites(abc, true, 1, sentAbc, 7), std::nullopt);
    EXPECT_EQ(deviceWrites(abc, true, 1, sentAbc, 8), "abc");
    EXPECT_EQ(deviceWrites(abc, true, 1, Sent{"abd", 7}, 7), "abc");
    EXPECT_EQ(deviceWrites(abc, true, 1, std::nullopt, 7), "abc");

    // Text takes precedence when a message carries both text and a stop flag.
    EXPECT_EQ(deviceWrites(asBytes(R"({"text":"abc","stop":true})"), true, 1, std::nullopt, 0), "abc");
    EXPECT_EQ(deviceWrites(abc, false, 1, std::nullopt, 0), std::nullopt);
    EXPECT_EQ(deviceWrites(abc, true, 0, std::nullopt, 0), std::nullopt);
    EXPECT_EQ(deviceWrites(abc, true, std::nullopt, std::nullopt, 0), std::nullopt);
    // Empty or missing text yields no write, and so does a record that fails to decode. A bad
    // image spoils the whole record, so its valid text isn't used either.
    for (const auto* bad : {R"({"text":""})", "{}", R"({"stop":true})", "not json", R"({"text":5})",
                            R"({"text":"abc","image":"not base64"})"}) {
        EXPECT_EQ(deviceWrites(asBytes(bad), true, 1, std::nullopt, 0), std::nullopt) << bad;
    }
    // The receiver applies the text limit itself. This JSON is only 262145 + 11 = 262156 bytes,
    // far below the payload maximum, so it is the text length that refuses it.
    const auto tooLong = Wire::encode(Clipboard{std::string(262'145, 'a'), {}, {}});
    EXPECT_EQ(deviceWrites(tooLong, true, 1, std::nullopt, 0), std::nullopt);
}

TEST(ClipboardPolicy, ChipRules) {
    // The last two arguments are compared: 5 against an earlier 4 or none still offers the chip, 5
    // against 5 does not. The remaining calls turn off one condition at a time.
    EXPECT_TRUE(offersChip(true, 1, true, true, 5, std::nullopt));
    EXPECT_TRUE(offersChip(true, 1, true, true, 5, 4));
    EXPECT_FALSE(offersChip(true, 1, true, true, 5, 5));
    EXPECT_FALSE(offersChip(false, 1, true, true, 5, std::nullopt));
    EXPECT_FALSE(offersChip(true, 0, true, true, 5, std::nullopt));
    EXPECT_FALSE(offersChip(true, 1, false, true, 5, std::nullopt));
    EXPECT_FALSE(offersChip(true, 1, true, false, 5, std::nullopt));

    EXPECT_TRUE(chipCounts(true, true, false));
    EXPECT_FALSE(chipCounts(true, true, true));
    EXPECT_FALSE(chipCounts(false, true, false));
    EXPECT_FALSE(chipCounts(true, false, false));

    // The accepted age runs from 0 to 15 inclusive. A time of 85 against 100 passes, 84.999 is too
    // old, 100.5 lies in the future, and an absent time is refused.
    EXPECT_TRUE(looksAtSessionStart(100 - 15.0, 100));
    EXPECT_FALSE(looksAtSessionStart(100 - 15.001, 100));
    EXPECT_FALSE(looksAtSessionStart(100.5, 100));
    EXPECT_TRUE(looksAtSessionStart(100, 100));
    EXPECT_FALSE(looksAtSessionStart(std::nullopt, 100));

    EXPECT_EQ(chipCorner(true, false), Corner::topTrailing);
    EXPECT_EQ(chipCorner(true, true), Corner::bottomTrailing);
    EXPECT_EQ(chipCorner(false, false), Corner::bottomTrailing);
}

TEST(ClipboardCopy, DeviceTexts) {
    using namespace ClipboardPolicy::Copy;
    EXPECT_EQ(chipTitle("Studio"), "Paste on Studio");
    EXPECT_EQ(rowTitle("Studio"), chipTitle("Studio"));
    EXPECT_EQ(chipSubtitle, "Then press \u2318V there.");
    EXPECT_EQ(chipSpoken("Studio", "Mac"), "Paste on Studio. Sends the text you copied on this Mac to Studio\u2019s "
                                           "clipboard. Then press Command-V there.");
    EXPECT_EQ(chipAnnouncement("Studio"), "Paste on Studio is available, near the bar.");
    EXPECT_EQ(dismiss, "Dismiss");
    EXPECT_EQ(pasteHint("Studio", "Mac"), "Sends the text you copied on this Mac to Studio\u2019s clipboard.");
    EXPECT_EQ(sent("Studio"), "Sent to Studio\u2019s clipboard. Press \u2318V there.");
    EXPECT_EQ(sentSpoken("Studio"), "Sent to Studio\u2019s clipboard. Press Command-V there.");
    EXPECT_EQ(tooLong("Studio"), "Too long to send: Studio takes up to 256 KB of text.");
    EXPECT_EQ(notSent("Studio"), "Didn\u2019t reach Studio. Try Paste again.");
    EXPECT_EQ(switchTitle, "Share Clipboard");
    EXPECT_EQ(footnote(true, "Studio", "Mac"), "Text you copy on Studio is ready to paste on this Mac. To paste on "
                                               "Studio, copy text here, tap Paste, then press \u2318V there.");
    EXPECT_EQ(footnote(false, "Studio", "Mac"), "Nothing you copy goes between this Mac and Studio while this is off.");
}
