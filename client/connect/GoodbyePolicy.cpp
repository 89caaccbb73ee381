/*
 * Turns the reason in a Mac's goodbye, or the lack of a goodbye, into the line the user reads and
 * the flags for reconnecting, remote use and the store link. The reasons are tested in order and
 * the first match returns. The update reason and unlisted ones come last, because there the Mac's
 * own cleaned message may replace the wording built here.
 */
#include "connect/GoodbyePolicy.h"

#include "tovi/session/OrrelVersion.h"
#include "tovi/session/SafeText.h"

namespace tovi::GoodbyePolicy {

// The update reason is not in this list although outcome words it, since its text gives way to the
// Mac's message.
bool isKnownReason(std::string_view reason) {
    for (auto known : {Goodbye::quit, Goodbye::removed, Goodbye::remoteOff, Goodbye::internetOff, Goodbye::busy,
                       Goodbye::pairingRequired})
        if (reason == known) return true;
    return false;
}

std::optional<std::string> message(const Goodbye& goodbye) {
    if (!goodbye.message) return std::nullopt;
    auto cleaned = SafeText::label(*goodbye.message, 300);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

Outcome outcome(const std::optional<Goodbye>& goodbye, const std::string& mac, const std::string& device, bool saved) {
    if (!goodbye) {
        if (saved) return {mac + " disconnected. Velnor Tovi will reconnect when it can reach it.", true, true, false};
        return {mac + " disconnected. It will reconnect when the Mac is back.", true, false, false};
    }
    const auto& reason = goodbye->reason;
    if (reason == Goodbye::quit)
        return {mac + " quit Velnor Tovi. This " + device + " reconnects when it\u2019s back.", true, saved, false};
    if (reason == Goodbye::removed)
        return {mac + " removed this " + device + ". To use it again, pair it again.", false, false, false};
    if (reason == Goodbye::remoteOff) return {mac + " turned off Remote Access.", true, false, false};
    if (reason == Goodbye::internetOff)
        return {mac + " stopped accepting connections from the internet. Connect through your VPN.", true, false, false};
    if (reason == Goodbye::busy) return {mac + " is already serving 8 devices.", true, saved, false};
    if (reason == Goodbye::pairingRequired)
        return {mac + " now asks devices to pair. Tap it to pair this " + device + ".", false, false, false};
    // An absent flag counts as false, so an unlisted reason without it ends in "Tap it to try
    // again." and no reconnect.
    const bool reconnect = goodbye->reconnect.value_or(false);
    if (reason == Goodbye::update) {
        std::string text = "Update Velnor Tovi on this " + device + " to keep using " + mac + ".";
        // The version sentence is added only when the minimum parses; otherwise the plain update
        // line stands.
        if (goodbye->minimumVersion)
            if (auto version = OrrelVersion::parse(*goodbye->minimumVersion))
                text += " It needs version " + version->description() + " or later.";
        return {message(*goodbye).value_or(text), reconnect, saved, true};
    }
    std::string text = mac + (reconnect ? " closed the connection. Velnor Tovi will reconnect when it can."
                                        : " closed the connection. Tap it to try again.");
    return {message(*goodbye).value_or(text), reconnect, saved, false};
}

} // namespace tovi::GoodbyePolicy
