/*
 * Folds each report from the host into one HostStateValues snapshot and calls changed so that
 * listeners can read it again. Simple reports overwrite their fields and notify at once, while
 * previews, resolution options and annotation packets are first checked against the displays or
 * the state already held. A support flag raised here stays up until tornDown replaces the whole
 * snapshot, except the one for host mute, which a later report can lower.
 */
#include "session/HostState.h"

#include <algorithm>

namespace tovi {

void HostState::appList(const std::vector<AppInfo>& apps) {
    values_.apps = apps;
    changed();
}

void HostState::macInfo(const SignedMacInfo& info, const std::optional<Bytes>& connectionKey) {
    values_.macInfo = info;
    values_.macInfoKey = connectionKey;
    changed();
}

void HostState::displayOverview() {
    values_.supportsDisplayOverview = true;
    changed();
}

void HostState::displayPreview(std::uint32_t displayID, const std::optional<QImage>& image) {
    // Previews count only while displays are being watched, so a late one cannot refill the map.
    if (!values_.watchingDisplays) return;
    auto displays = port_.displays();
    if (std::none_of(displays.begin(), displays.end(), [&](const ToviDisplay& d) { return d.id == displayID; }))
        return;
    // A report without an image removes the preview held for that display.
    if (image) values_.displayPreviews[displayID] = *image;
    else values_.displayPreviews.erase(displayID);
    changed();
}

void HostState::displaysListed(const std::vector<std::uint32_t>& displayIDs) {
    // Erasing can only shrink the map, so comparing sizes is enough: previews for 1, 2 and 3
    // against a list of 1 and 3 go from three to two and notify.
    const auto before = values_.displayPreviews.size();
    std::erase_if(values_.displayPreviews, [&](const auto& entry) {
        return std::find(displayIDs.begin(), displayIDs.end(), entry.first) == displayIDs.end();
    });
    if (values_.displayPreviews.size() != before) changed();
}

void HostState::virtualScreens(const ToviVirtualScreens& screens) {
    values_.virtualScreens = screens;
    changed();
}

void HostState::resolution(const std::optional<ToviResolutionOptions>& options) {
    values_.supportsHostResolution = true;
    auto desktop = port_.desktopDisplay();
    // Options for a display other than the current desktop are ignored, and a report without
    // options keeps the earlier ones. The support flag is raised in either case.
    if (options && desktop && options->display == *desktop) values_.resolutionOptions = options;
    changed();
}

void HostState::hostAction(const ToviHostActionResponse& response) {
    values_.supportsHostActions = true;
    if (response.keepAwake) values_.hostKeepAwake = *response.keepAwake;
    if (response.autoCleanVirtualScreens) values_.hostAutoCleanVirtualScreens = *response.autoCleanVirtualScreens;
    // The answer to a status request must not replace the message left by a real action.
    if (response.action != ToviHostActionRequest::status && response.message)
        values_.hostActionMessage = response.message;
    changed();
}

void HostState::hostMute(std::uint8_t state) {
    // 0 means supported and unmuted, 1 muted, 2 unsupported; other values read as supported and
    // unmuted.
    values_.supportsHostMute = state != 2;
    values_.hostAudioMuted = state == 1;
    changed();
}

void HostState::micState(const ToviMicState& state) {
    values_.supportsRemoteMic = true;
    values_.remoteMicTargetDevice = state.deviceName;
    values_.remoteMicActive = state.status == 1;
    changed();
    // Comes after changed, so listeners already see the microphone as inactive when this hook
    // runs.
    if (state.status == 2) micUnavailable();
}

void HostState::privacyScreen(bool on) {
    values_.supportsPrivacyScreen = true;
    values_.privacyScreenEnabled = on;
    changed();
}

void HostState::pencil() {
    values_.hostSupportsPencil = true;
    changed();
}

void HostState::inputState(bool allowed) {
    // Only a refusal acts here; allowing input again does not resume annotating.
    if (!allowed && values_.annotating) {
        values_.annotating = false;
        changed();
    }
}

void HostState::annotationPacket(const ToviAnnotationPacket& packet) {
    if (const auto* snapshot = std::get_if<ToviAnnotationPacket::Snapshot>(&packet.value)) {
        auto fresh = ToviAnnotations::fromSnapshot(*snapshot);
        if (!fresh) return;
        // Drawing carries on across snapshots of the same session, but a different session ends
        // it.
        if (!values_.annotations || values_.annotations->session != fresh->session) values_.annotating = false;
        values_.annotations = std::move(*fresh);
        changed();
        return;
    }
    // Without an earlier snapshot there is nothing to apply the packet to, so it is dropped.
    if (values_.annotations && values_.annotations->apply(packet)) changed();
}

void HostState::tornDown() {
    values_ = HostStateValues{};
    changed();
}

} // namespace tovi
