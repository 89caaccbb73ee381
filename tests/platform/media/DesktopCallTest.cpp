// Two calls on the desktop's media, each inside a file channel, the channels wired to each other
// over a link with latency (every packet JSON-encoded and decoded again): voice from the sine
// microphone, pictures from a generated camera, both within the flow limits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tovi/media/ToviCall.h"
#include "tovi/files/ToviFileChannel.h"
#include "tovi/media/ToviDesktopMedia.h"

#include "MediaTestSupport.h"

using namespace tovi;
using namespace tovi::testing;
using namespace std::chrono_literals;

namespace {

// A camera that films a moving bar at 30 pictures a second on its own thread.
class GeneratedCamera final : public CallCaptureDevice {
public:
    ~GeneratedCamera() override { stop(); }
    bool start(CallCaptureFeed& feed) override {
        running_ = true;
        thread_ = std::thread([this, &feed] {
            for (int n = 0; running_; ++n) {
                auto image = ToviImage::filled(1280, 720, 40, 40, 40);
                for (int y = 0; y < 720; ++y)
                    for (int x = (n * 16) % 1280, e = std::min(x + 64, 1280); x < e; ++x)
                        image.pixels[(static_cast<std::size_t>(y) * 1280 + x) * 4 + 1] = 255;
                feed.picture(std::move(image));
                std::this_thread::sleep_for(33ms);
            }
        });
        return true;
    }
    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// One end's books: what it sent and the acknowledgements that reached it.
struct End {
    std::unique_ptr<ToviFileChannel> channel;
    std::shared_ptr<ToviCall> call;
    int voiceSent = 0, voiceAcked = 0, picturesSent = 0, picturesAcked = 0;
    int mostVoiceInFlight = 0, mostPicturesInFlight = 0;
    void sent(const Bytes& frame) {
        voiceSent += frame[0] == 3;
        picturesSent += frame[0] == 4;
        mostVoiceInFlight = std::max(mostVoiceInFlight, voiceSent - voiceAcked);
        mostPicturesInFlight = std::max(mostPicturesInFlight, picturesSent - picturesAcked);
    }
    void arrived(const Bytes& frame) {
        voiceAcked += frame[0] == 6;
        picturesAcked += frame[0] == 7;
    }
};

} // namespace

TEST(DesktopCall, VoiceAndPicturesFlowWithinTheLimits) {
    if (!soundServer()) GTEST_SKIP() << "no sound server (run through scripts/test.sh, which starts one)";
    ManualScheduler main;
    End a, b;
    const Seconds latency(0.1);
    auto link = [&](End& from, End& to) {
        return [&, latency](const ToviFileChannelPacket& packet) {
            if (packet.kind != ToviFileChannelPacket::Kind::call || !packet.bytes) return;
            from.sent(*packet.bytes);
            main.after(latency, [&, payload = packet.encoded()] {
                const auto arrived = ToviFileChannelPacket::decode(payload);
                ASSERT_TRUE(arrived);
                to.arrived(*arrived->bytes);
                to.channel->receive(*arrived);
            });
        };
    };
    auto media = [] {
        auto m = ToviDesktopMedia::callMedia();
        m.devices = [](CallMediaKind kind) -> std::unique_ptr<CallCaptureDevice> {
            if (kind == CallMediaKind::video) return std::make_unique<GeneratedCamera>();
            return ToviDesktopMedia::captureDevices()(kind);
        };
        return m;
    };
    for (auto* end : {&a, &b}) {
        end->channel = std::make_unique<ToviFileChannel>("peer", true, true, true, false, link(*end, end == &a ? b : a));
        end->channel->setCallFactory(ToviCall::factory(main, media()));
        end->call = ToviCall::from(end->channel->call());
    }
    a.call->join();
    b.call->join();
    auto pump = [&](std::chrono::milliseconds span, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end && !done()) {
            std::this_thread::sleep_for(5ms);
            main.advance(Seconds(0.005));
        }
        return done();
    };
    ASSERT_TRUE(pump(1s, [&] { return a.call->connected() && b.call->connected(); }));
    a.call->toggle(ToviCall::Source::microphone);
    a.call->toggle(ToviCall::Source::camera);
    ASSERT_TRUE(pump(1s, [&] { return a.call->state().mic && a.call->state().camera; }));
    EXPECT_TRUE(pump(4s, [&] { return b.call->state().picture && a.voiceSent > 20 && a.picturesSent > 3; }))
        << "voice " << a.voiceSent << " acked " << a.voiceAcked << ", pictures " << a.picturesSent << " acked "
        << a.picturesAcked << " pending " << a.call->voicePending() << " b " << b.call->state().problem;
    EXPECT_TRUE(a.call->state().problem.empty()) << a.call->state().problem;
    EXPECT_TRUE(b.call->state().problem.empty()) << b.call->state().problem;
    ASSERT_TRUE(b.call->state().picture);
    EXPECT_EQ(b.call->state().picture->width, 640);
    EXPECT_EQ(b.call->state().picture->height, 360);
    // With 0.1 s each way the microphone would have more in flight; the call holds the limits.
    EXPECT_EQ(a.mostVoiceInFlight, 6);
    EXPECT_EQ(a.mostPicturesInFlight, 1);
    a.call->leave();
    pump(500ms, [&] { return !b.call->state().peerJoined; });
    EXPECT_FALSE(b.call->state().joined);
    EXPECT_FALSE(a.call->state().mic || a.call->state().camera);
    // The session ends: the owner closes each call before it drops the channel.
    for (auto* end : {&a, &b}) {
        end->call->close();
        end->channel.reset();
    }
}
