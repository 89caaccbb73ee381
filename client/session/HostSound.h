#pragma once

// Sound between the devices: playing the Mac's sound here (muting the Mac meanwhile when the
// user wants that), and lending this device's microphone to the Mac. Switching the microphone
// off always stops the capture and tells the Mac, whatever else holds; view-only mode or the
// host refusing input stops it too. Main thread only; capture callbacks hop to it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "session/HostState.h"
#include "session/SessionPort.h"
#include "tovi/media/ToviAudioPlayer.h"
#include "tovi/media/ToviMicCapture.h"

namespace tovi {

struct SoundDevices {
    std::function<std::shared_ptr<ToviAudioPlayer>()> player = [] { return std::shared_ptr<ToviAudioPlayer>(); };
    std::function<std::shared_ptr<MicCapture>()> microphone = [] { return std::shared_ptr<MicCapture>(); };
    std::function<bool()> autoMuteHostWhenListening = [] { return true; };
};

class HostSound : public std::enable_shared_from_this<HostSound> {
public:
    static constexpr std::string_view noVirtualInput = "請先在 Mac 安裝虛擬音訊驅動（如 BlackHole 2ch）。";
    static constexpr std::string_view noPlayer = "無法播放 Mac 的聲音";
    static constexpr std::string_view noMicrophone = "找不到可用的麥克風";

    HostSound(SessionPort port, HostState& host, SoundDevices devices)
        : port_(std::move(port)), host_(host), devices_(std::move(devices)) {}

    // The Mac has offered its sound in this session (sticky until tear-down).
    bool hostSharesAudio() const { return hostSharesAudio_; }
    bool playsHostAudio() const { return playsHostAudio_; }
    const std::optional<std::string>& audioError() const { return audioError_; }
    const std::optional<std::string>& remoteMicError() const { return remoteMicError_; }
    bool capturing() const { return capturing_; }
    const std::shared_ptr<MicCapture>& micCapture() const { return mic_; }

    void listenToHost(bool on);
    void setRemoteMic(bool on);

    // From the session.
    void audioState(const Bytes& payload);
    void audioPCM(const Bytes& payload);
    void micUnavailable();
    void inputGatesChanged();
    void tornDown();

    std::function<void()> changed = [] {};

private:
    void stopMic(bool drop);

    SessionPort port_;
    HostState& host_;
    SoundDevices devices_;
    bool hostSharesAudio_ = false;
    bool playsHostAudio_ = false;
    std::optional<std::string> audioError_;
    std::optional<std::string> remoteMicError_;
    std::shared_ptr<ToviAudioPlayer> player_;
    std::shared_ptr<MicCapture> mic_;
    bool capturing_ = false;
    std::uint64_t captureRun_ = 0;
};

} // namespace tovi
