// The reference host's end of the call: it answers a device's join at once, sends pictures that
// decode and a tone, never more than the call's flow control allows unanswered, and stops on leave.

#include <gtest/gtest.h>

#include <algorithm>

#include "testhost/HostCall.h"
#include "tovi/media/CallFrame.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tovi::testhost {
namespace {

// Stands for the device's end of a call and keeps each frame the host sends. The callback captures
// this object's address, so a Device must not be copied or moved. The call is declared last and
// goes first, while the queue and the list it uses still exist.
struct Device {
    ManualScheduler queue;
    std::vector<Bytes> frames;
    std::shared_ptr<HostCall> call = std::make_shared<HostCall>(queue, [this](Bytes f) { frames.push_back(std::move(f)); },
                                                                [](const std::string&) {});
    long count(CallFrameType type) const {
        // The first byte of a frame is its type.
        return std::count_if(frames.begin(), frames.end(), [&](const Bytes& f) { return f[0] == std::uint8_t(type); });
    }
    void send(CallFrameType type, Bytes payload = {}) { call->receive(CallFrame::make(type, payload)); }
};

// Whether `jpeg` decodes to a picture of `width` × `height`.
bool decodes(const Bytes& jpeg, int width, int height) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Each later step runs only if the ones before it worked, and the result is returned after the
    // frees, so a failure releases the same objects as a success.
    bool ok = avcodec_open2(context, codec, nullptr) == 0;
    // The packet borrows the picture's bytes without owning them; the cast is needed because the
    // field is not const. The pointer is cleared again before the packet is freed.
    packet->data = const_cast<std::uint8_t*>(jpeg.data());
    packet->size = static_cast<int>(jpeg.size());
    ok = ok && avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0 &&
         frame->width == width && frame->height == height;
    av_frame_free(&frame);
    packet->data = nullptr;
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return ok;
}

TEST(HostCall, AnswersAJoinAndKeepsToTheFlowControlUntilTheDeviceLeaves) {
    Device device;
    device.send(CallFrameType::join);
    ASSERT_FALSE(device.frames.empty());
    EXPECT_EQ(device.frames[0], CallFrame::make(CallFrameType::join)) << "the Mac answers at once";
    EXPECT_TRUE(device.call->connected());

    // Nothing acknowledged: six voice frames and one picture, however long it waits.
    device.queue.advance(Seconds(2));
    EXPECT_EQ(device.count(CallFrameType::voice), HostCall::maxVoicePending);
    EXPECT_EQ(device.count(CallFrameType::picture), 1);
    const auto picture = std::find_if(device.frames.begin(), device.frames.end(),
                                      [](const Bytes& f) { return f[0] == std::uint8_t(CallFrameType::picture); });
    ASSERT_TRUE(CallFrame::accepted(*picture));
    // Skips the type byte, which is not part of the JPEG data.
    EXPECT_TRUE(decodes(Bytes(picture->begin() + 1, picture->end()), HostCall::pictureWidth, HostCall::pictureHeight));
    const auto voice = std::find_if(device.frames.begin(), device.frames.end(),
                                    [](const Bytes& f) { return f[0] == std::uint8_t(CallFrameType::voice); });
    // One type byte, then two bytes for each sample.
    EXPECT_EQ(voice->size(), 1 + 2 * HostCall::samplesPerVoiceFrame);
    EXPECT_TRUE(CallFrame::accepted(*voice));

    // Acknowledged, more follows; the device's own media is acknowledged in turn.
    device.send(CallFrameType::voiceAck);
    device.send(CallFrameType::pictureAck);
    device.send(CallFrameType::voice, Bytes(640, 0));
    device.queue.advance(Seconds(0.2));
    EXPECT_EQ(device.count(CallFrameType::voice), HostCall::maxVoicePending + 1);
    EXPECT_EQ(device.count(CallFrameType::picture), 2);
    EXPECT_EQ(device.count(CallFrameType::voiceAck), 1);

    device.send(CallFrameType::leave);
    EXPECT_FALSE(device.call->connected());
    const auto sent = device.frames.size();
    // These acknowledgements would make room for more media if the call were still up; they must
    // not start it again.
    device.send(CallFrameType::voiceAck);
    device.send(CallFrameType::pictureAck);
    device.queue.advance(Seconds(1));
    EXPECT_EQ(device.frames.size(), sent) << "nothing after the device left";
    // A timer left behind would keep running for a call that is over.
    EXPECT_EQ(device.queue.pendingTimers(), 0u);
}

TEST(HostCall, AnInvitationWaitsForTheDeviceAndALeaveTellsIt) {
    Device device;
    device.call->invite();
    ASSERT_EQ(device.frames.size(), 2u) << "join and recordable";
    device.queue.advance(Seconds(1));
    EXPECT_EQ(device.frames.size(), 2u) << "no media before the device joins";
    device.send(CallFrameType::join);
    // The invitation already carried the host's join, so the device's join starts the media
    // without another one.
    EXPECT_EQ(device.count(CallFrameType::join), 1) << "no second join";
    EXPECT_EQ(device.count(CallFrameType::recordable), 1);
    device.queue.advance(Seconds(0.1));
    EXPECT_GT(device.count(CallFrameType::picture), 0);
    // When the host leaves, the device is told by a last frame, and the timers stop as they do
    // when the device leaves.
    device.call->leave();
    EXPECT_EQ(device.frames.back(), CallFrame::make(CallFrameType::leave));
    EXPECT_EQ(device.queue.pendingTimers(), 0u);
}

} // namespace
} // namespace tovi::testhost
