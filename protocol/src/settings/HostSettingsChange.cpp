/*
 * Carries a partial change to the stream settings: `applied` copies the given settings and
 * overwrites just the fields that are present.
 */
#include "tovi/settings/HostSettingsChange.h"

namespace tovi {

bool HostSettingsChange::isEmpty() const {
    // Tests presence, not value: a `prioritizeSpeed` set to false is still a change.
    return !maxFPS && !bitrate && !captureScale && !prioritizeSpeed && !virtualDisplay && !directWireless;
}

StreamSettings HostSettingsChange::applied(const StreamSettings& settings) const {
    StreamSettings result = settings;
    if (maxFPS) result.maxFPS = *maxFPS;
    if (bitrate) result.bitrate = *bitrate;
    if (captureScale) result.captureScale = *captureScale;
    if (prioritizeSpeed) result.prioritizeSpeed = *prioritizeSpeed;
    if (virtualDisplay) result.virtualDisplay = *virtualDisplay;
    if (directWireless) result.directWireless = *directWireless;
    return result;
}

} // namespace tovi
