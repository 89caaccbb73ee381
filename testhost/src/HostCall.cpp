/*
 * Plays the host's side of a call: a sine tone as its voice and an orange picture with a moving
 * white square as its camera. A join from either side leads to `start`, which sends the first
 * voice frame and picture; after that two one-shot timers re-arm themselves until `stop`.
 * Acknowledgements from the device limit what is under way, and the voice and pictures it sends
 * are counted and acknowledged but not decoded. The object must be held by a shared_ptr, as the
 * timers reach it through a weak one.
 */
#include "testhost/HostCall.h"

#include <cmath>
#include <numbers>

#include "testhost/ImageEncoder.h"
#include "tovi/media/CallFrame.h"

namespace tovi::testhost {

namespace {
// Seconds between steps: 50 voice frames and 8 pictures a second at most.
constexpr double voiceInterval = 0.02;
constexpr double pictureInterval = 0.125;
} // namespace

HostCall::HostCall(Scheduler& queue, std::function<void(Bytes)> send, Say say)
    : queue_(queue), send_(std::move(send)), say_(std::move(say)) {}

HostCall::~HostCall() { stop(); }

ToviCallFactory HostCall::factory(Scheduler& queue, Say say) {
    // The scheduler is captured by reference, so it must outlive the factory and the calls it
    // makes.
    return [&queue, say = std::move(say)](std::function<void(Bytes)> sendFrame) -> std::shared_ptr<ToviCallEndpoint> {
        return std::make_shared<HostCall>(queue, std::move(sendFrame), say);
    };
}

void HostCall::frame(std::uint8_t type, ByteView payload) {
    if (send_) send_(CallFrame::make(static_cast<CallFrameType>(type), payload));
}

void HostCall::invite() {
    if (joined_) return;
    // Set before anything is sent, so that a second call returns at once and the device gets one
    // join.
    joined_ = true;
    say_("call: joining");
    frame(static_cast<std::uint8_t>(CallFrameType::join));
    // Like any device, this Mac lets its camera be recorded.
    frame(static_cast<std::uint8_t>(CallFrameType::recordable));
    if (connected()) start();
}

void HostCall::leave() {
    if (!joined_) return;
    say_("call: leaving");
    frame(static_cast<std::uint8_t>(CallFrameType::leave));
    joined_ = peerJoined_ = false;
    stop();
}

// Ends the call like `leave`, but without telling the device.
void HostCall::close() {
    joined_ = peerJoined_ = false;
    stop();
}

void HostCall::receive(ByteView bytes) {
    const auto type = CallFrame::accepted(bytes);
    if (!type) return;
    switch (*type) {
    case CallFrameType::join:
        peerJoined_ = true;
        say_("call: the device joined");
        // `invite` sends this side's join and then starts by itself; when this side had already
        // joined, only the start is left to do.
        if (!joined_) invite(); // the Mac answers at once
        else start();
        break;
    case CallFrameType::leave:
        say_("call: the device left after " + std::to_string(voiceSent_) + " voice frames and " +
             std::to_string(picturesSent_) + " pictures");
        joined_ = peerJoined_ = false;
        stop();
        break;
    case CallFrameType::voice:
        // Outside a connected call the frame is neither counted nor acknowledged.
        if (!connected()) break;
        ++voiceReceived_;
        frame(static_cast<std::uint8_t>(CallFrameType::voiceAck));
        break;
    case CallFrameType::picture:
        if (!connected()) break;
        ++picturesReceived_;
        frame(static_cast<std::uint8_t>(CallFrameType::pictureAck));
        break;
    case CallFrameType::voiceAck:
        // A stray or repeated acknowledgement must not push the count below zero, or more frames
        // than the limit could be under way later.
        voicePending_ = std::max(voicePending_ - 1, 0);
        break;
    case CallFrameType::pictureAck:
        picturePending_ = false;
        break;
    case CallFrameType::recordingOn:
    case CallFrameType::recordingOff:
        say_(std::string("call: the device ") + (*type == CallFrameType::recordingOn ? "records" : "stopped recording") +
             " this Mac's camera");
        break;
    default:
        break; // recordable, camera off: nothing for this Mac to do
    }
}

void HostCall::start() {
    // A timer id of 0 means none is set. A repeated join while the call runs ends here; otherwise
    // it would start a second chain of timers.
    if (!connected() || voiceTimer_ || pictureTimer_) return;
    // Acknowledgements still owed from an earlier call may never come, and a picture left pending
    // would hold back all later ones.
    voicePending_ = 0;
    picturePending_ = false;
    sendVoice();
    sendPicture();
}

void HostCall::stop() {
    queue_.cancel(voiceTimer_);
    queue_.cancel(pictureTimer_);
    voiceTimer_ = pictureTimer_ = 0;
}

void HostCall::sendVoice() {
    voiceTimer_ = 0;
    if (!connected()) return;
    // With too many frames unacknowledged this step sends nothing, but the timer goes on and tries
    // again.
    if (voicePending_ < maxVoicePending) {
        Bytes payload(samplesPerVoiceFrame * 2);
        for (std::size_t i = 0; i < samplesPerVoiceFrame; ++i, ++toneSample_) {
            // `toneSample_` runs on from frame to frame, so the tone has no jump in phase where
            // two frames meet. The rate is 16000 samples a second.
            const double phase = 2 * std::numbers::pi * toneFrequency * static_cast<double>(toneSample_) / 16000.0;
            const auto sample = static_cast<std::int16_t>(std::lround(8000 * std::sin(phase)));
            // Low byte first: -2 is 0xfffe and goes out as fe ff.
            payload[2 * i] = static_cast<std::uint8_t>(sample & 0xff);
            payload[2 * i + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xff);
        }
        ++voicePending_;
        ++voiceSent_;
        frame(static_cast<std::uint8_t>(CallFrameType::voice), payload);
    }
    voiceTimer_ = again(voiceInterval, &HostCall::sendVoice);
}

Scheduler::TimerId HostCall::again(double seconds, void (HostCall::*step)()) {
    // A weak pointer, so that a waiting timer does not keep the call alive; if the call has gone,
    // the step does nothing.
    std::weak_ptr<HostCall> weak = weak_from_this();
    return queue_.after(Seconds(seconds), [weak, step] {
        if (const auto self = weak.lock()) ((*self).*step)();
    });
}

void HostCall::sendPicture() {
    pictureTimer_ = 0;
    if (!connected()) return;
    // One picture at a time: the next waits for the acknowledgement of the last. An empty JPEG is
    // not sent and leaves nothing pending, so the next step tries again.
    if (!picturePending_) {
        if (auto jpeg = picture(); !jpeg.empty()) {
            picturePending_ = true;
            ++picturesSent_;
            frame(static_cast<std::uint8_t>(CallFrameType::picture), jpeg);
        }
    }
    pictureTimer_ = again(pictureInterval, &HostCall::sendPicture);
}

Bytes HostCall::picture() {
    // The orange worked out: Y = 0.299 * 255 + 0.587 * 140, about 158; blue lies below that, so Cb
    // is 39, and red above, so Cr is 197.
    constexpr int w = pictureWidth, h = pictureHeight, side = 40;
    // Orange (255, 140, 0) as full-range YCbCr, and white for the square.
    Bytes y(static_cast<std::size_t>(w) * h, 158), u(static_cast<std::size_t>(w) * h / 4, 39),
        v(static_cast<std::size_t>(w) * h / 4, 197);
    // Moves 8 pixels for each picture and starts again at the left before the square could cross
    // the right edge.
    const int left = (pictureStep_++ * 8) % (w - side);
    const int top = (h - side) / 2;
    for (int row = top; row < top + side; ++row) {
        for (int column = left; column < left + side; ++column) {
            y[static_cast<std::size_t>(row) * w + column] = 255;
            // Four pixels share one chroma sample: row 101, column 43 falls on chroma row 50,
            // column 21.
            const auto chroma = static_cast<std::size_t>(row / 2) * (w / 2) + column / 2;
            u[chroma] = v[chroma] = 128;
        }
    }
    return ImageEncoder::jpeg420(w, h, y, u, v);
}

} // namespace tovi::testhost
