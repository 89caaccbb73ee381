/*
 * Checks the rules by which the Mac shares its clipboard with devices and takes theirs.
 * hostDecides judges a local copy; fromDevice reads a device's message, admits limits the rate,
 * and hostReceives joins the two. The access functions turn a raw macOS permission value into a
 * step, a log line or a warning. Time and history are passed in as plain values, so no clock is
 * needed, but a caller must hand the kept arrivals of one call to the next.
 */
#include <gtest/gtest.h>

#include "tovi/host/settings/ClipboardHostCopy.h"
#include "tovi/host/settings/ClipboardHostPolicy.h"
#include "tovi/settings/ClipboardCopy.h"

using namespace tovi;
using namespace tovi::ClipboardPolicy;

namespace {

// Records which pasteboard reads a decision made.
struct Pasteboard {
    // The tests fill marker and text by position, so these two must stay the first members, in
    // this order.
    std::optional<std::string> marker;
    std::optional<std::string> text = "abc";
    // The counters show what a decision touched: a skipped copy should leave textReads at 0 unless
    // the text itself was the reason.
    int markerReads = 0;
    int textReads = 0;

    HostDecision decide(std::vector<std::string> types, std::int64_t changeCount = 10,
                        std::optional<std::int64_t> ownChangeCount = std::nullopt) {
        // Both reads are passed as functions, so hostDecides can settle a case without calling
        // them. launch-2 stands for the running launch.
        return hostDecides(
            types, changeCount, ownChangeCount, "launch-2",
            [this] {
                ++markerReads;
                return marker;
            },
            [this] {
                ++textReads;
                return text;
            });
    }
};

HostDecision skip(HostSkip reason) { return {HostDecision::Skip{reason}}; }

FromDevice refuse(Refusal reason) { return {FromDevice::Refuse{reason}}; }

const std::string plain = "public.utf8-plain-text";

} // namespace

TEST(ClipboardHostPolicy, DecisionOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> types;
        std::optional<std::int64_t> ownChangeCount;
        std::optional<std::string> marker;
        std::optional<std::string> text;
        HostDecision expected;
        int markerReads, textReads;
    };
    const std::string concealed(concealedType), remote(remoteClipboardType), own(ownType);
    // The rows follow the order of the rules: own change count, marker types, remote clipboard,
    // own marker, then the text. The own marker counts just when its value names this launch; an
    // older or missing value lets the copy be sent. The limit is 262144 bytes of text, and a
    // second one applies to the JSON: 200000 control characters fit the first, but each is escaped
    // as six characters, which makes 1200000.
    const std::vector<Case> cases{
        {"own change count before markers", {concealed, plain}, 10, {}, "abc", skip(HostSkip::own), 0, 0},
        {"other change count goes on to types", {plain}, 9, {}, "abc", {HostDecision::Send{*payload("abc")}}, 0, 1},
        {"marked before remote, nothing read", {remote, concealed}, {}, {}, "abc", skip(HostSkip::marked), 0, 0},
        {"every marker type marks", {std::string(markerTypes[4])}, {}, {}, "abc", skip(HostSkip::marked), 0, 0},
        {"remote", {plain, remote}, {}, {}, "abc", skip(HostSkip::remote), 0, 0},
        {"own marker of this launch", {own, plain}, {}, "launch-2", "abc", skip(HostSkip::own), 1, 0},
        {"own marker of an earlier launch", {own, plain}, {}, "launch-1", "abc",
         {HostDecision::Send{*payload("abc")}}, 1, 1},
        {"own type without a marker value", {own}, {}, {}, "abc", {HostDecision::Send{*payload("abc")}}, 1, 1},
        {"no text", {plain}, {}, {}, std::nullopt, skip(HostSkip::noText), 0, 1},
        {"empty text", {plain}, {}, {}, "", skip(HostSkip::empty), 0, 1},
        {"text too long", {plain}, {}, {}, std::string(262'145, 'a'), skip(HostSkip::tooLong), 0, 1},
        {"JSON too long", {plain}, {}, {}, std::string(200'000, '\x02'), skip(HostSkip::tooLong), 0, 1},
    };
    for (const auto& c : cases) {
        // A fresh pasteboard for each row starts both counters at 0.
        Pasteboard pasteboard{c.marker, c.text};
        EXPECT_EQ(pasteboard.decide(c.types, 10, c.ownChangeCount), c.expected) << c.what;
        EXPECT_EQ(pasteboard.markerReads, c.markerReads) << c.what;
        EXPECT_EQ(pasteboard.textReads, c.textReads) << c.what;
    }
    EXPECT_EQ(Wire::wireName(HostSkip::noText), "noText");
}

TEST(ClipboardHostPolicy, WaitsForTypesWithinTheSettleWindow) {
    // No types after half a second means wait; at a full second the window has closed, and types
    // that are present end the wait at once.
    EXPECT_TRUE(hostWaits({}, 10, 10.5));
    EXPECT_FALSE(hostWaits({}, 10, 11));
    EXPECT_FALSE(hostWaits({plain}, 10, 10.5));
}

TEST(ClipboardHostPolicy, ReadsWhatADeviceSent) {
    // A true stop wins over a text beside it. Empty, missing or null fields count as absent, so an
    // empty text is a subscription, and the unknown image field is passed over. A stop that is not
    // a boolean makes the message undecodable. The text limit is inclusive: 262144 passes, 262145
    // does not.
    const std::vector<std::pair<std::string, FromDevice>> cases{
        {"{}", {FromDevice::Subscribe{}}},
        {R"({"text":""})", {FromDevice::Subscribe{}}},
        {R"({"stop":false})", {FromDevice::Subscribe{}}},
        {R"({"stop":true,"text":"abc"})", {FromDevice::Stop{}}},
        {R"({"text":"abc","image":"AAEC"})", {FromDevice::Set{"abc"}}},
        {R"({"text":"abc","stop":null})", {FromDevice::Set{"abc"}}},
        {"not json", refuse(Refusal::undecodable)},
        {"[]", refuse(Refusal::undecodable)},
        {R"({"stop":1})", refuse(Refusal::undecodable)},
        {Json{{"text", std::string(262'145, 'a')}}.dump(), refuse(Refusal::tooLong)},
        {Json{{"text", std::string(262'144, 'a')}}.dump(), {FromDevice::Set{std::string(262'144, 'a')}}},
    };
    // Cut to 40 characters so that a failing long row does not print 256 KB.
    for (const auto& [json, expected] : cases) EXPECT_EQ(fromDevice(asBytes(json)), expected) << json.substr(0, 40);
}

TEST(ClipboardHostPolicy, RateLimitOfFourASecond) {
    const double now = 100;
    // All four are less than a second old, so the window is full.
    const Arrivals recent{now - 0.9, now - 0.5, now - 0.2, now - 0.1};
    const auto refused = admits(recent, now);
    EXPECT_FALSE(refused.taken);
    EXPECT_EQ(refused.kept, recent); // the refused arrival is not recorded

    // An arrival exactly one second old has left the window; three remain and the new one takes
    // the fourth place.
    const Arrivals aged{now - 1.0, now - 0.5, now - 0.2, now - 0.1};
    const auto taken = admits(aged, now);
    EXPECT_TRUE(taken.taken);
    EXPECT_EQ(taken.kept, (Arrivals{now - 0.5, now - 0.2, now - 0.1, now}));

    // An arrival later than now (a clock that stepped back) stays in the window.
    EXPECT_EQ(admits({now + 5}, now).kept, (Arrivals{now + 5, now}));

    // A burst at one instant: four pass, the rest wait for the window to move on.
    Arrivals arrivals;
    int passed = 0;
    // Each round passes on what the last one kept. Four are recorded, and the six refused leave
    // the list as it was, so refused attempts do not prolong the wait.
    for (int i = 0; i < 10; ++i) {
        auto step = admits(arrivals, 50);
        passed += step.taken;
        arrivals = std::move(step.kept);
        EXPECT_LE(arrivals.size(), 4u);
    }
    EXPECT_EQ(passed, perSecond);
    // After 0.999 s the four still count; at 51 they are exactly one second old and drop out
    // together.
    EXPECT_FALSE(admits(arrivals, 50.999).taken);
    EXPECT_TRUE(admits(arrivals, 51).taken);
}

TEST(ClipboardHostPolicy, OnlyTextsAndSubscriptionsCountAgainstTheLimit) {
    const double now = 100;
    // A full window, so whatever counts against the limit is refused at this moment.
    const Arrivals full{now - 0.9, now - 0.5, now - 0.2, now - 0.1};
    // A stop gets through a full window and is not recorded, so a device can leave however much it
    // has sent.
    const auto stop = hostReceives(asBytes(R"({"stop":true})"), full, now);
    EXPECT_EQ(stop.ask, (FromDevice{FromDevice::Stop{}}));
    EXPECT_EQ(stop.kept, full);

    // The reason is undecodable and not rate, so the message is read before the limit is applied.
    const auto bad = hostReceives(asBytes("{"), full, now);
    EXPECT_EQ(bad.ask, refuse(Refusal::undecodable));
    EXPECT_EQ(bad.kept, full);

    const auto text = hostReceives(asBytes(R"({"text":"abc"})"), full, now);
    EXPECT_EQ(text.ask, refuse(Refusal::rate));
    EXPECT_EQ(text.kept, full);

    // By now + 0.15 the oldest arrival is 1.05 s old and gone, which makes room; the subscription
    // is then recorded like a text.
    const auto subscribe = hostReceives(asBytes("{}"), full, now + 0.15);
    EXPECT_EQ(subscribe.ask, (FromDevice{FromDevice::Subscribe{}}));
    EXPECT_EQ(subscribe.kept, (Arrivals{now - 0.5, now - 0.2, now - 0.1, now + 0.15}));

    const auto set = hostReceives(asBytes(R"({"text":"abc"})"), {}, now);
    EXPECT_EQ(set.ask, (FromDevice{FromDevice::Set{"abc"}}));
    EXPECT_EQ(set.kept, (Arrivals{now}));
}

TEST(ClipboardHostPolicy, ForwardsToEveryoneButTheSender) {
    // The sender is left out at both places where it stands, and the others keep their order.
    EXPECT_EQ(forward<std::string>({"a", "b", "a", "c"}, "a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(forward<int>({1, 2}, 3), (std::vector<int>{1, 2}));
    EXPECT_TRUE(hostTakes(1));
    EXPECT_FALSE(hostTakes(0));
    // An unset value counts as off, the same as 0.
    EXPECT_FALSE(hostTakes(std::nullopt));
}

TEST(ClipboardHostPolicy, MacAccessSteps) {
    // A missing raw value means allowed, while numbers outside 0 to 3 fall back to asks, so an
    // unknown state does not open the clipboard.
    const std::vector<std::pair<std::optional<std::int64_t>, MacAccess>> raws{
        {std::nullopt, MacAccess::allowed}, {0, MacAccess::notAsked}, {1, MacAccess::asks},
        {2, MacAccess::allowed},            {3, MacAccess::denied},   {7, MacAccess::asks},
        {-1, MacAccess::asks},
    };
    // -99 merely labels the missing value in the message; no row uses it as a raw value.
    for (const auto& [raw, access] : raws) EXPECT_EQ(macAccess(raw), access) << raw.value_or(-99);
    EXPECT_TRUE(hostLooks(MacAccess::allowed));
    EXPECT_FALSE(hostLooks(MacAccess::asks));

    // The arguments are the previous access, if any, and the present one. Access that was there
    // from the first look, or has not changed, gives look; access newly granted gives takeAsSeen;
    // anything but allowed gives wait.
    EXPECT_EQ(accessStep(std::nullopt, MacAccess::allowed), AccessStep::look);
    EXPECT_EQ(accessStep(MacAccess::allowed, MacAccess::allowed), AccessStep::look);
    EXPECT_EQ(accessStep(MacAccess::denied, MacAccess::allowed), AccessStep::takeAsSeen);
    EXPECT_EQ(accessStep(MacAccess::notAsked, MacAccess::allowed), AccessStep::takeAsSeen);
    EXPECT_EQ(accessStep(MacAccess::allowed, MacAccess::asks), AccessStep::wait);
    EXPECT_EQ(accessStep(std::nullopt, MacAccess::denied), AccessStep::wait);

    // A line appears when there is news. Allowed at the first look is none, nor is a move between
    // asks and notAsked, which share one text.
    EXPECT_EQ(accessLine(std::nullopt, MacAccess::allowed), std::nullopt);
    EXPECT_EQ(accessLine(std::nullopt, MacAccess::denied), Copy::macAccessLine(MacAccess::denied));
    EXPECT_EQ(accessLine(MacAccess::denied, MacAccess::allowed), Copy::macAccessLine(MacAccess::allowed));
    EXPECT_EQ(accessLine(MacAccess::asks, MacAccess::notAsked), std::nullopt);
    EXPECT_EQ(accessLine(MacAccess::allowed, MacAccess::allowed), std::nullopt);
    EXPECT_EQ(accessLine(MacAccess::asks, MacAccess::denied), Copy::macAccessLine(MacAccess::denied));
}

TEST(ClipboardCopy, MacTexts) {
    using namespace ClipboardPolicy::Copy;
    // Counts of zero are left out and the rest are joined by commas; with all three at zero the
    // line says none.
    EXPECT_EQ(ignoredLine(0, 0, 0), "Clipboard from devices ignored in a minute: none.");
    EXPECT_EQ(ignoredLine(2, 1, 0), "Clipboard from devices ignored in a minute: 2 from devices sending more than 4 a "
                                    "second, 1 longer than 256 KB.");
    EXPECT_EQ(ignoredLine(0, 0, 12), "Clipboard from devices ignored in a minute: 12 that did not decode.");
    EXPECT_EQ(sharesLine("iPad"), "Clipboard: iPad shares the clipboard.");
    EXPECT_EQ(stoppedLine("iPad"), "Clipboard: iPad stopped sharing the clipboard.");
    EXPECT_EQ(macAccessButton, "Allow in System Settings\u2026");
    EXPECT_EQ(macAccessWarning(MacAccess::allowed), std::nullopt);
    // The warning treats notAsked and asks alike, whereas the hint below pairs asks with denied
    // and gives notAsked its own words.
    EXPECT_EQ(macAccessWarning(MacAccess::notAsked), macAccessWarning(MacAccess::asks));
    EXPECT_EQ(macAccessWarning(MacAccess::denied),
              "macOS doesn\u2019t let Velnor Tovi read the clipboard, so what you copy here stays on this Mac.");
    EXPECT_EQ(macAccessHint(MacAccess::allowed), std::nullopt);
    EXPECT_EQ(macAccessHint(MacAccess::asks), macAccessHint(MacAccess::denied));
    EXPECT_NE(macAccessHint(MacAccess::notAsked), macAccessHint(MacAccess::asks));
    EXPECT_EQ(macAccessLine(MacAccess::notAsked), macAccessLine(MacAccess::asks));
    // Looks for the path through System Settings alone, so the rest of the line can be reworded
    // without breaking this check.
    EXPECT_NE(macAccessLine(MacAccess::asks).find("System Settings \u203A Privacy & Security (Velnor Tovi\u2019s "
                                                  "Settings \u203A General has the way there)."),
              std::string::npos);
    EXPECT_NE(std::string(macFootnote).find("this Mac\u2019s."), std::string::npos);
}
