#pragma once

// The settings panel's texts and choices, worked out from the session's state: the header's
// readout and its spoken form, how the Mac is reached from away, the quality and frame-rate
// choices, the stream notes, the away-from-home state, the display modes' labels, the matching
// virtual screen and the text-size steps. Every text that names this device uses the device word
// "電腦"; texts that name the Mac use `mac`. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connect/DiscoveryPolicy.h"
#include "connect/RemoteRoute.h"
#include "tovi/pairing/MacInfo.h"
#include "tovi/session/ToviVirtualScreens.h"
#include "tovi/settings/HostSettingsState.h"
#include "tovi/settings/ToviResolution.h"

namespace tovi::HostSettingsCopy {

inline constexpr std::string_view deviceWord = "電腦";
inline constexpr std::string_view deviceWordEnglish = "computer";

// "Mac" for an empty name.
std::string macWord(const std::string& macName);

// The header's visible line: the stream's size, rate and megabits (or "尚未串流") and the home
// route's word, joined by " · ". A wired route is called the USB cable only `overCable`.
std::string readout(const std::optional<RunningStream>& stream, const std::optional<DiscoveryPolicy::Method>& route,
                    bool overCable);
// Its spoken form; an away route replaces the home one.
std::string spokenReadout(const std::optional<RunningStream>& stream,
                          const std::optional<DiscoveryPolicy::Method>& route, bool overCable,
                          const std::optional<RemoteRoute>& remote, std::optional<std::int64_t> rttMs);
// The header's away line: "已連線 " + the route, "・" and the round trip ("–" when unmeasured).
std::string awayLine(const RemoteRoute& remote, std::optional<std::int64_t> rttMs);
// How the Mac is reached from away: its first VPN or internet address.
std::string reach(const MacInfo& info);

// The quality picker's choices: the seven presets, then the Mac's own rate when it names none.
std::vector<std::pair<std::string, std::int64_t>> qualityChoices(std::int64_t bitrate);
// The frame-rate caps the Mac can send, labelled "60 張／秒".
std::vector<std::pair<std::string, std::int64_t>> frameRateChoices(std::int64_t ceiling);

struct FrameRateSituation {
    int screenRate = 60;     // the highest rate of the screens showing the app
    bool lowPower = false;   // the device saves power
    bool capped = false;     // the route holds the frame rate to 60
    std::int64_t ceiling = 120; // the highest rate the Mac can send
};
// The note under the picker block.
std::string streamFooter(const FrameRateSituation& situation);
// The note under the direct-wireless switch at home.
std::string directFooter(const std::string& mac, bool on, bool connectedDirectly);

// The away-from-home section.
enum class AwayState { paired, canPair, macNotSetUp };
AwayState awayState(bool macInfoSaved, bool remoteAccess, bool hasPairingTarget, bool away);
// The note under the section's block (none for a set-up device whose away route just went).
std::optional<std::string> awayNote(AwayState state, const std::string& mac, const MacInfo& info,
                                    const std::optional<RemoteRoute>& remote, bool hasPairingTarget);

// A display mode: "1920 × 1080", with "（3024 × 1964 px）" when its pixels differ from its points.
std::string modeLabel(const ToviResolution& mode);
// The virtual screen that matches a screen of `width` × `height` points at `scaleFactor`.
ToviVirtualScreenChange matchedVirtualScreen(std::int64_t slot, double width, double height, double scaleFactor);

// The text scale `steps` whole steps from `current` (absent: 1); a value off the steps counts as 1.
double stepText(std::optional<double> current, int steps);

} // namespace tovi::HostSettingsCopy
