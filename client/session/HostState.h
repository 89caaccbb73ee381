#pragma once

// The host's capability and state reports of the current session, as the screens show them.
// A `supports…` flag is learned from the first report of its feature; nothing is asked. Every
// value describes the current session and is cleared at its end. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "session/SessionFeatures.h"
#include "session/SessionPort.h"
#include "tovi/annotation/ToviAnnotations.h"

namespace tovi {

struct HostStateValues {
    std::vector<AppInfo> apps;
    bool supportsDisplayOverview = false;
    bool watchingDisplays = false;
    std::map<std::uint32_t, QImage> displayPreviews;
    std::optional<ToviVirtualScreens> virtualScreens;
    bool supportsHostResolution = false;
    std::optional<ToviResolutionOptions> resolutionOptions;
    bool supportsPrivacyScreen = false;
    bool privacyScreenEnabled = false;
    bool hostSupportsPencil = false;
    bool supportsHostActions = false;
    bool hostKeepAwake = true;
    bool hostAutoCleanVirtualScreens = true;
    std::optional<std::string> hostActionMessage;
    bool supportsHostMute = false;
    bool hostAudioMuted = false;
    bool supportsRemoteMic = false;
    bool remoteMicActive = false;
    std::optional<std::string> remoteMicTargetDevice;
    std::optional<SignedMacInfo> macInfo;
    std::optional<Bytes> macInfoKey;
    bool hostSupportsClipboardImages = false;
    // The live annotation session: the host's marks, and whether this device is drawing.
    std::optional<ToviAnnotations> annotations;
    bool annotating = false;
};

class HostState : public HostStateFeature {
public:
    explicit HostState(SessionPort port) : port_(std::move(port)) {}

    const HostStateValues& values() const { return values_; }
    HostStateValues& values() { return values_; }

    // HostStateFeature
    void appList(const std::vector<AppInfo>& apps) override;
    void macInfo(const SignedMacInfo& info, const std::optional<Bytes>& connectionKey) override;
    void displayOverview() override;
    void displayPreview(std::uint32_t displayID, const std::optional<QImage>& image) override;
    void displaysListed(const std::vector<std::uint32_t>& displayIDs) override;
    void virtualScreens(const ToviVirtualScreens& screens) override;
    void resolution(const std::optional<ToviResolutionOptions>& options) override;
    void hostAction(const ToviHostActionResponse& response) override;
    void hostMute(std::uint8_t state) override;
    void micState(const ToviMicState& state) override;
    void privacyScreen(bool on) override;
    void pencil() override;
    void tornDown() override;
    // The host's remote-input switch: refusing input ends annotating.
    void inputState(bool allowed) override;
    // The host's annotation packets (a side channel kept here beside the commands that send them).
    void annotationPacket(const ToviAnnotationPacket& packet);

    std::function<void()> changed = [] {};
    // The host reported its microphone input unavailable: the device's capture stops.
    std::function<void()> micUnavailable = [] {};

private:
    SessionPort port_;
    HostStateValues values_;
};

} // namespace tovi
