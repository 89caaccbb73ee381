/*
 * Turns choices about the Mac's displays, resolutions, virtual screens and annotations into
 * messages on the session port, gated by the shared HostState. Picking a resolution takes two
 * steps: requestResolutions empties the stored list, and chooseResolution refuses until a new one
 * is there. Marks likewise go out only after setAnnotating(true).
 */
#include "session/SessionCommands.h"

#include <algorithm>

namespace tovi {

using K = StreamMessageKind;

void SessionCommands::watchDisplays(bool on) {
    auto& values = host_.values();
    // Asking for the state already in force returns here, so repeated calls send nothing.
    if (!values.supportsDisplayOverview || on == values.watchingDisplays) return;
    values.watchingDisplays = on;
    if (!on) values.displayPreviews.clear();
    host_.changed();
    port_.sendByte(K::toviDisplayOverview, on);
}

void SessionCommands::requestResolutions() {
    auto& values = host_.values();
    // Cleared before the gates, so the old list goes even when no request can be sent.
    values.resolutionOptions.reset();
    host_.changed();
    auto desktop = port_.desktopDisplay();
    if (!values.supportsHostResolution || port_.active() != StreamSource::desktop() || !desktop) return;
    port_.sendRecord(K::toviResolution, ToviResolutionRequest{ToviResolutionRequest::List{*desktop}});
}

void SessionCommands::chooseResolution(std::int32_t id) {
    const auto& options = host_.values().resolutionOptions;
    auto desktop = port_.desktopDisplay();
    // The list must belong to the display now on show; one fetched for another display is refused.
    if (!mayControl() || port_.active() != StreamSource::desktop() || !options || !desktop ||
        *desktop != options->display)
        return;
    if (std::none_of(options->choices.begin(), options->choices.end(),
                     [&](const ToviResolution& mode) { return mode.id == id; }))
        return;
    port_.sendRecord(K::toviResolution,
                     ToviResolutionRequest{ToviResolutionRequest::Set{options->display, options->current, id}});
}

void SessionCommands::changeVirtualScreen(const ToviVirtualScreenChange& change) {
    const auto& screens = host_.values().virtualScreens;
    if (!screens || change.slot < 0 || change.slot >= static_cast<std::int64_t>(screens->ids.size())) return;
    const auto& slot = screens->ids[static_cast<std::size_t>(change.slot)];
    // An occupied slot needs its own id in removeID, an empty one needs none. With ids {7, none},
    // slot 0 takes only removeID 7 and slot 1 only a change without removeID.
    if (slot ? change.removeID != slot : change.removeID.has_value()) return;
    port_.sendRecord(K::toviVirtualScreens, change);
}

void SessionCommands::sendHostAction(const std::string& action, std::optional<bool> enabled) {
    if (!port_.connected() || !host_.values().supportsHostActions) return;
    port_.sendRecord(K::toviHostAction, ToviHostActionRequest{action, enabled});
}

void SessionCommands::sendAnnotation(const ToviAnnotationPacket& packet) {
    const auto& values = host_.values();
    if (!values.annotations || !values.annotating || !mayControl()) return;
    port_.sendRecord(K::toviAnnotations, packet);
}

void SessionCommands::setAnnotating(bool on) {
    auto& values = host_.values();
    values.annotating = on;
    host_.changed();
}

} // namespace tovi
