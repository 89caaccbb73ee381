#pragma once

// The stand-in Mac's end of the device-to-device call on the file channel. It answers a device's
// invitation at once (or invites on a scenario's cue) and lets its camera be recorded. While both
// ends are in the call it sends a synthetic camera picture (an orange field with a white square
// that walks across it, 320 × 180 JPEG, every 125 ms) and a 660 Hz tone (16 kHz mono, 20 ms per
// voice frame), keeping to the call's flow control: at most six voice frames unanswered and one
// picture in flight. It answers the device's voice and pictures with their acknowledgements and
// counts them. Runs on the host's queue only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/media/ToviCallEndpoint.h"

namespace tovi::testhost {

class HostCall final : public ToviCallEndpoint, public std::enable_shared_from_this<HostCall> {
public:
    static constexpr int pictureWidth = 320;
    static constexpr int pictureHeight = 180;
    static constexpr double toneFrequency = 660;
    static constexpr std::size_t samplesPerVoiceFrame = 320; // 20 ms at 16 kHz
    static constexpr int maxVoicePending = 6;

    using Say = std::function<void(const std::string&)>;
    HostCall(Scheduler& queue, std::function<void(Bytes)> send, Say say);
    ~HostCall() override;

    // What a host channel installs: each channel's call is one of these.
    static ToviCallFactory factory(Scheduler& queue, Say say);
    static std::shared_ptr<HostCall> from(const std::shared_ptr<ToviCallEndpoint>& endpoint) {
        return std::dynamic_pointer_cast<HostCall>(endpoint);
    }

    void invite(); // joins; media flows once the device joins too
    void leave();  // tells the device and stops
    void receive(ByteView frame) override;
    void close() override;

    bool connected() const { return joined_ && peerJoined_; }
    std::int64_t picturesSent() const { return picturesSent_; }
    std::int64_t voiceSent() const { return voiceSent_; }

private:
    void frame(std::uint8_t type, ByteView payload = {});
    void start(); // both ends joined: the media timers
    void stop();
    void sendVoice();
    void sendPicture();
    Scheduler::TimerId again(double seconds, void (HostCall::*step)()); // `step` once more, unless gone
    Bytes picture();

    Scheduler& queue_;
    std::function<void(Bytes)> send_;
    Say say_;
    bool joined_ = false;
    bool peerJoined_ = false;
    int voicePending_ = 0;
    bool picturePending_ = false;
    std::int64_t voiceSent_ = 0, picturesSent_ = 0, voiceReceived_ = 0, picturesReceived_ = 0;
    std::size_t toneSample_ = 0;
    int pictureStep_ = 0;
    Scheduler::TimerId voiceTimer_ = 0, pictureTimer_ = 0;
};

} // namespace tovi::testhost
