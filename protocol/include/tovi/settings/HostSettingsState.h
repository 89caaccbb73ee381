#pragma once

// The host's report of how it streams (message kind hostSettings, host to client): the settings
// in use, the running stream, the home and away qualities and its view of the link. A report that
// misses a required member anywhere, nested records included, does not decode at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/settings/StreamSettings.h"
#include "tovi/core/Wire.h"
#include "tovi/core/WireHash.h"

namespace tovi {

// The stream the host is sending right now.
struct RunningStream {
    std::int64_t width = 0;  // encoded pixels
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::int64_t mbps = 0;   // whole megabits per second
    bool onVirtualDisplay = false;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("width", &RunningStream::width), Wire::field("height", &RunningStream::height),
                          Wire::field("fps", &RunningStream::fps), Wire::field("mbps", &RunningStream::mbps),
                          Wire::field("onVirtualDisplay", &RunningStream::onVirtualDisplay)};
    }
    bool operator==(const RunningStream&) const = default;
};

// One quality for connections from home and one for connections from away.
struct AwayQuality {
    std::int64_t homeBitrate = 0;
    double homeCaptureScale = 0;
    std::int64_t awayBitrate = 0;
    double awayCaptureScale = 0;
    bool thisConnectionAway = false; // the host counts this session as coming from away
    bool awayRunning = false;        // the away quality is in force now

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("homeBitrate", &AwayQuality::homeBitrate),
                          Wire::field("homeCaptureScale", &AwayQuality::homeCaptureScale),
                          Wire::field("awayBitrate", &AwayQuality::awayBitrate),
                          Wire::field("awayCaptureScale", &AwayQuality::awayCaptureScale),
                          Wire::field("thisConnectionAway", &AwayQuality::thisConnectionAway),
                          Wire::field("awayRunning", &AwayQuality::awayRunning)};
    }
    bool operator==(const AwayQuality&) const = default;
};

// The host's account of how the link carries the stream.
struct LinkReport {
    static constexpr std::string_view behind = "behind";
    static constexpr std::string_view stalled = "stalled";

    std::string state;                 // the host's word; texts other than the named ones are kept as sent
    std::int64_t withheldPerSecond = 0; // carried, not interpreted
    std::int64_t bitrate = 0;          // bits per second being encoded
    std::optional<std::int64_t> carriedKbps;
    std::optional<std::int64_t> suggestedBitrate;
    std::optional<double> suggestedCaptureScale;

    // Exact, case-sensitive comparison of the whole state.
    bool isBehind() const { return state == behind; }

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("state", &LinkReport::state),
                          Wire::field("withheldPerSecond", &LinkReport::withheldPerSecond),
                          Wire::field("bitrate", &LinkReport::bitrate),
                          Wire::field("carriedKbps", &LinkReport::carriedKbps),
                          Wire::field("suggestedBitrate", &LinkReport::suggestedBitrate),
                          Wire::field("suggestedCaptureScale", &LinkReport::suggestedCaptureScale)};
    }
    bool operator==(const LinkReport&) const = default;
};

struct HostSettingsState {
    StreamSettings settings;
    bool persistent = false;              // kept beyond the current run of the host program
    bool virtualDisplayAvailable = false;
    std::optional<std::string> virtualDisplayNote;
    bool softwareEncoder = false;
    std::optional<RunningStream> stream;  // absent when no stream runs
    std::optional<std::int64_t> answering; // token of the change this report answers
    std::optional<AwayQuality> away;
    std::optional<LinkReport> link;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("settings", &HostSettingsState::settings),
                          Wire::field("persistent", &HostSettingsState::persistent),
                          Wire::field("virtualDisplayAvailable", &HostSettingsState::virtualDisplayAvailable),
                          Wire::field("virtualDisplayNote", &HostSettingsState::virtualDisplayNote),
                          Wire::field("softwareEncoder", &HostSettingsState::softwareEncoder),
                          Wire::field("stream", &HostSettingsState::stream),
                          Wire::field("answering", &HostSettingsState::answering),
                          Wire::field("away", &HostSettingsState::away),
                          Wire::field("link", &HostSettingsState::link)};
    }
    bool operator==(const HostSettingsState&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::RunningStream> : tovi::Wire::Hasher<tovi::RunningStream> {};
template <>
struct std::hash<tovi::AwayQuality> : tovi::Wire::Hasher<tovi::AwayQuality> {};
template <>
struct std::hash<tovi::LinkReport> : tovi::Wire::Hasher<tovi::LinkReport> {};
template <>
struct std::hash<tovi::HostSettingsState> : tovi::Wire::Hasher<tovi::HostSettingsState> {};
