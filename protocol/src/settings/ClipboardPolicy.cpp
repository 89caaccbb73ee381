/*
 * Decides when clipboard text is sent, written or offered. The functions keep no state: the caller
 * passes in the switch, the connection, the host's clipboard value and the change counts, and acts
 * on the answer. Nothing is sent, written or offered as a chip unless the host is sharing and the
 * switch is on.
 */
#include "tovi/settings/ClipboardPolicy.h"

#include <algorithm>

#include "tovi/core/Wire.h"

namespace tovi::ClipboardPolicy {

namespace {

// An absent value counts as not sharing, just as zero or a negative one does.
bool sharing(std::optional<std::int64_t> hostClipboard) { return hostClipboard && *hostClipboard > 0; }

// A received text that may be written: present, not empty, within the limit.
bool usableText(const std::optional<std::string>& text) {
    return text && !text->empty() && text->size() <= Clipboard::maxTextBytes;
}

} // namespace

std::optional<Bytes> payload(const std::string& text) {
    if (text.empty() || text.size() > Clipboard::maxTextBytes) return std::nullopt;
    Bytes json = Wire::encode(Clipboard{text, std::nullopt, std::nullopt});
    // The encoded message has a limit of its own, so a text that passed the check above can still
    // be refused here.
    if (json.empty() || json.size() > maxPayload) return std::nullopt;
    return json;
}

Bytes subscription() { return Wire::encode(Clipboard{}); }

Bytes stopping() { return Wire::encode(Clipboard{std::nullopt, std::nullopt, true}); }

double receiptWait(std::optional<std::int64_t> worstRttMs) {
    if (!worstRttMs) return 4;
    // Four times the worst round trip, in seconds, but at least 4: 500 ms gives 2 and is raised to
    // 4, while 2500 ms gives 10.
    return std::max(4.0, static_cast<double>(*worstRttMs) * 4.0 / 1000.0);
}

SubscriptionStep deviceSubscription(std::optional<std::int64_t> hostClipboard, bool switchOn, bool subscribed) {
    // When the Mac stops sharing nothing is sent; the device just counts itself unsubscribed.
    if (!sharing(hostClipboard)) return {Subscription::none, false};
    // The second value is the new subscribed state. Passing it back in as `subscribed` next time
    // keeps the same message from being sent twice.
    if (switchOn) return {subscribed ? Subscription::none : Subscription::subscribe, true};
    return {subscribed ? Subscription::stop : Subscription::none, false};
}

DeviceSend deviceSends(const std::vector<std::string>& strings, bool connected,
                       std::optional<std::int64_t> hostClipboard, bool switchOn) {
    if (!connected || !sharing(hostClipboard) || !switchOn) return {DeviceSend::Nothing{}};
    // Leading empty strings are skipped, so {"", "a"} sends "a".
    const auto first = std::find_if(strings.begin(), strings.end(), [](const auto& text) { return !text.empty(); });
    if (first == strings.end()) return {DeviceSend::Nothing{}};
    // Later strings are not tried: the user copied the first one.
    if (auto bytes = payload(*first)) return {DeviceSend::Send{std::move(*bytes)}};
    return {DeviceSend::TooLong{}};
}

std::optional<std::string> deviceWrites(ByteView payload, bool switchOn, std::optional<std::int64_t> hostClipboard,
                                        const std::optional<Sent>& lastSent, std::int64_t changeCount) {
    if (!switchOn || !sharing(hostClipboard)) return std::nullopt;
    auto clipboard = Wire::decode<Clipboard>(payload);
    if (!clipboard || !usableText(clipboard->text)) return std::nullopt;
    // The Mac echoing the device's own text while the device pasteboard is unchanged.
    if (lastSent && lastSent->text == *clipboard->text && lastSent->changeCount == changeCount) return std::nullopt;
    return std::move(clipboard->text);
}

bool offersChip(bool connected, std::optional<std::int64_t> hostClipboard, bool switchOn, bool hasStrings,
                std::int64_t changeCount, std::optional<std::int64_t> handled) {
    // `handled` is the change count already dealt with: with 7 handled, count 7 offers nothing and
    // count 8 offers the chip again.
    return connected && sharing(hostClipboard) && switchOn && hasStrings && (!handled || *handled != changeCount);
}

bool chipCounts(bool onScreen, bool active, bool voiceOver) { return onScreen && active && !voiceOver; }

bool looksAtSessionStart(std::optional<double> activatedAt, double now) {
    // An activation later than `now` is refused, as the difference would be negative and pass the
    // window test. The window's end is included.
    return activatedAt && *activatedAt <= now && now - *activatedAt <= activationWindow;
}

Corner chipCorner(bool landscape, bool linkLineShown) {
    return landscape && !linkLineShown ? Corner::topTrailing : Corner::bottomTrailing;
}

} // namespace tovi::ClipboardPolicy
