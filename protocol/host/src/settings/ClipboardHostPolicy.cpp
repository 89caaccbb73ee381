/*
 * Decides what the host does with clipboard changes, device messages and access changes, without
 * reading a pasteboard or a clock itself. The caller passes in types, times and reader callbacks,
 * and keeps the state between calls, such as the arrivals that hostReceives returns for the next
 * call. For a device message, fromDevice sorts it by content and admits then applies the rate
 * limit.
 */
#include "tovi/host/settings/ClipboardHostPolicy.h"

#include <algorithm>

#include "tovi/host/settings/ClipboardHostCopy.h"
#include "tovi/settings/ClipboardCopy.h"
#include "tovi/core/Wire.h"

namespace tovi::ClipboardPolicy {

namespace {

bool contains(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool isMarker(const std::string& type) {
    return std::find(markerTypes.begin(), markerTypes.end(), type) != markerTypes.end();
}

} // namespace

bool hostWaits(const std::vector<std::string>& types, double firstLook, double now) {
    // An empty type list may still be filling up; the wait ends when a type appears or
    // settleWindow has passed.
    return types.empty() && now - firstLook < settleWindow;
}

HostDecision hostDecides(const std::vector<std::string>& types, std::int64_t changeCount,
                         std::optional<std::int64_t> ownChangeCount, std::string_view launchID,
                         const std::function<std::optional<std::string>()>& ownMarker,
                         const std::function<std::optional<std::string>()>& text) {
    const auto skip = [](HostSkip reason) { return HostDecision{HostDecision::Skip{reason}}; };
    if (ownChangeCount && *ownChangeCount == changeCount) return skip(HostSkip::own);
    // This and the next test use type names alone and come before both callbacks, so marked or
    // remote content is not read.
    if (std::any_of(types.begin(), types.end(), isMarker)) return skip(HostSkip::marked);
    if (contains(types, remoteClipboardType)) return skip(HostSkip::remote);
    // A marker written by an earlier run of the host program does not count as its own.
    if (contains(types, ownType)) {
        // With no callback or no marker, the type alone does not prove ownership, and the text is
        // looked at next.
        const auto marker = ownMarker ? ownMarker() : std::nullopt;
        if (marker && *marker == launchID) return skip(HostSkip::own);
    }
    const auto content = text ? text() : std::nullopt;
    if (!content) return skip(HostSkip::noText);
    if (content->empty()) return skip(HostSkip::empty);
    auto bytes = payload(*content);
    if (!bytes) return skip(HostSkip::tooLong);
    return {HostDecision::Send{std::move(*bytes)}};
}

FromDevice fromDevice(ByteView payload) {
    auto clipboard = Wire::decode<Clipboard>(payload);
    if (!clipboard) return {FromDevice::Refuse{Refusal::undecodable}};
    // Tested before the text, so a stop counts even when text comes with it.
    if (clipboard->stop.value_or(false)) return {FromDevice::Stop{}};
    // Missing and empty text both mean subscribing, so an empty message never clears the Mac's
    // clipboard.
    if (!clipboard->text || clipboard->text->empty()) return {FromDevice::Subscribe{}};
    // The size is in bytes, not characters, and text of exactly the limit passes.
    if (clipboard->text->size() > Clipboard::maxTextBytes) return {FromDevice::Refuse{Refusal::tooLong}};
    return {FromDevice::Set{std::move(*clipboard->text)}};
}

Admission admits(const Arrivals& arrivals, double now) {
    Admission result;
    // Arrivals later than `now` (a clock that stepped back) stay in the window.
    std::copy_if(arrivals.begin(), arrivals.end(), std::back_inserter(result.kept),
                 [now](double arrival) { return now - arrival < 1.0; });
    // An arrival at 10.0 still counts at 10.5 but not at 11.0. Refused messages are not recorded,
    // so repeated attempts do not prolong the refusal.
    if (result.kept.size() < static_cast<std::size_t>(perSecond)) {
        result.taken = true;
        result.kept.push_back(now);
    }
    return result;
}

Reception hostReceives(ByteView payload, const Arrivals& arrivals, double now) {
    auto ask = fromDevice(payload);
    const bool counted = std::holds_alternative<FromDevice::Set>(ask.value) ||
                         std::holds_alternative<FromDevice::Subscribe>(ask.value);
    // Stops and undecodable or overlong messages use up no place in the window, so a stop gets
    // through even at the rate limit.
    if (!counted) return {std::move(ask), arrivals};
    auto admission = admits(arrivals, now);
    if (!admission.taken) return {{FromDevice::Refuse{Refusal::rate}}, std::move(admission.kept)};
    return {std::move(ask), std::move(admission.kept)};
}

bool hostTakes(std::optional<std::int64_t> generation) { return generation && *generation > 0; }

MacAccess macAccess(std::optional<std::int64_t> raw) {
    // No value counts as allowed, while an unknown number counts as asks, which keeps hostLooks
    // false.
    if (!raw) return MacAccess::allowed;
    switch (*raw) {
    case 0: return MacAccess::notAsked;
    case 1: return MacAccess::asks;
    case 2: return MacAccess::allowed;
    case 3: return MacAccess::denied;
    default: return MacAccess::asks;
    }
}

bool hostLooks(MacAccess access) { return access == MacAccess::allowed; }

AccessStep accessStep(std::optional<MacAccess> was, MacAccess now) {
    if (now != MacAccess::allowed) return AccessStep::wait;
    // Just granted: what the pasteboard holds now counts as already seen.
    if (was && *was != MacAccess::allowed) return AccessStep::takeAsSeen;
    // Also reached when no earlier state is known, so at a first check with access the present
    // content is looked at.
    return AccessStep::look;
}

std::optional<std::string> accessLine(std::optional<MacAccess> was, MacAccess now) {
    if (!was) {
        // At the first check only a restriction is worth a line.
        if (now == MacAccess::allowed) return std::nullopt;
        return Copy::macAccessLine(now);
    }
    const auto line = Copy::macAccessLine(now);
    // Compares the texts rather than the states: notAsked to asks gives nothing, while asks to
    // denied gives the new line.
    if (Copy::macAccessLine(*was) == line) return std::nullopt;
    return line;
}

} // namespace tovi::ClipboardPolicy
