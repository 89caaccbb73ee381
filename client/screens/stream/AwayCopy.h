#pragma once

// Every text about a slow link and about the Mac's home and away quality presets: the line over
// the picture and the settings panel's callout, header and footnote. Visible quality phrases use
// no-break spaces; spoken forms keep ordinary spaces. `mac` is the name to show (the caller
// supplies a fallback for an empty name).

#include <optional>
#include <string>

#include "tovi/settings/HostSettingsChange.h"
#include "tovi/settings/HostSettingsState.h"

namespace tovi::AwayCopy {

struct Callout {
    struct Button {
        std::string title;
        std::string spoken;
        HostSettingsChange change;
        bool operator==(const Button& other) const {
            return title == other.title && spoken == other.spoken && change.token == other.change.token &&
                   change.maxFPS == other.change.maxFPS && change.bitrate == other.change.bitrate &&
                   change.captureScale == other.change.captureScale &&
                   change.prioritizeSpeed == other.change.prioritizeSpeed &&
                   change.virtualDisplay == other.change.virtualDisplay &&
                   change.directWireless == other.change.directWireless;
        }
    };
    std::string text;
    std::optional<Button> button;
    bool operator==(const Callout&) const = default;
};

struct Spoken {
    std::string text;
    std::string spoken;
    bool operator==(const Spoken&) const = default;
};

std::optional<std::string> streamLine(const std::optional<LinkReport>& link, const std::optional<AwayQuality>& away,
                                      const std::string& mac);
std::optional<Callout> callout(const std::optional<LinkReport>& link, const std::optional<AwayQuality>& away,
                               const std::string& mac);
std::optional<Spoken> headerLine(const std::optional<AwayQuality>& away);
std::optional<std::string> footnote(const std::optional<AwayQuality>& away, const std::string& mac, bool remoteAccessOn);

// The preset name of a bit rate, or its megabits with " Mbps".
std::string presetName(std::int64_t bitrate);

} // namespace tovi::AwayCopy
