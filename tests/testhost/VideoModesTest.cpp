// The stream kinds beyond plain HEVC: HDR (Main10 PQ or HLG) and the 4:4:4 motion mode, switched by
// the client's state requests or chosen by option, each answered with its state byte and decoded
// as a client does.

#include <gtest/gtest.h>

#include "support/HevcDecoder.h"
#include "support/MemoryLink.h"
#include "testhost/HostSession.h"
#include "tovi/session/Hello.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tovi::testhost {
namespace {

using testing::MemoryLink;
using testing::ofKind;
using testing::ReceivedMessage;
using K = StreamMessageKind;

// Builds the bytes of one client message, in the serialized form that HostSession::received takes.
// The timestamp is the same for every message.
Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}

// Format and transfer describe the last picture decoded. They stay at -1 when nothing decodes, so
// a comparison with a real pixel format or transfer then fails instead of passing by accident.
struct Decoded {
    int pictures = 0;
    int format = -1;
    int transfer = -1;
};

class VideoModesTest : public ::testing::Test {
protected:
    VideoModesTest() {
        context.options.width = 160;
        context.options.height = 96;
        context.options.fps = 10;
        context.queue = &queue;
        context.pictures = &pictures;
        context.admits = [](const std::optional<Bytes>&) { return true; };
    }
    // Plays the client's side of the opening: start, then hello. Options have to be set in
    // `context` before this call. The returned messages are removed from the link, so a later
    // take() holds only what came after the greeting.
    std::vector<ReceivedMessage> greet() {
        session = HostSession::make(context, link, PeerInfo{1, Bytes(32, 1), "orrel/1"});
        session->start();
        session->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
        return link->take();
    }
    // The state bytes of `kind` among `messages`.
    static Bytes states(const std::vector<ReceivedMessage>& messages, K kind) {
        // Payloads are joined, so one comparison checks value and count together: a single state 0
        // gives {0}, two of them give {0, 0}, and none gives an empty result.
        Bytes out;
        for (const auto& m : ofKind(messages, kind)) out.insert(out.end(), m.payload.begin(), m.payload.end());
        return out;
    }
    // Decodes the pictures of one family of kinds with a decoder that starts at its sets.
    static Decoded decode(const std::vector<ReceivedMessage>& messages, bool motion) {
        // The decoder is new on each call and has no sets yet, so `messages` must hold the sets
        // message ahead of the first frame of the same family. Otherwise decode() returns nothing
        // and the expectation below fails.
        testing::HevcDecoder decoder;
        Decoded out;
        for (const auto& m : messages) {
            if (m.header.kind == (motion ? K::toviMotionSets : K::parameterSets))
                decoder.apply(*ParameterSets::decode(m.payload));
            if (m.header.kind != (motion ? K::toviMotionFrame : K::frame)) continue;
            const auto picture = decoder.decode(m.payload);
            EXPECT_TRUE(picture) << "a picture did not decode";
            if (!picture) continue;
            ++out.pictures;
            out.format = picture->format;
            out.transfer = picture->transfer;
        }
        return out;
    }

    // The queue is declared first because `pictures` is built from it, and members are destroyed
    // in reverse, so the session goes before the link, pictures, context and queue.
    ManualScheduler queue;
    HostContext context;
    // The wall clock is a fixed base plus the manual queue's time, so it moves only when a test
    // advances the queue.
    PictureStreams pictures{queue, [this] { return 1'766'000'000.0 + queue.now().count(); }};
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
};

TEST_F(VideoModesTest, RequestsSwitchBetweenPlainHdrAndMotionStreams) {
    auto first = greet();
    EXPECT_EQ(states(first, K::toviHDRState), Bytes{0}) << "the host says it can do HDR";
    EXPECT_EQ(states(first, K::toviMotionColor), Bytes{0});
    queue.advance(Seconds(0.25));
    EXPECT_EQ(decode(link->take(), false).format, AV_PIX_FMT_YUV420P);

    session->received(frame(K::toviHDRState, Bytes{1}));
    auto messages = link->take();
    EXPECT_EQ(states(messages, K::toviHDRState), Bytes{1});
    queue.advance(Seconds(0.25));
    // The batches before and after the advance are joined, so the fresh decoder finds the new
    // parameter sets whichever batch carries them.
    const auto more = link->take();
    messages.insert(messages.end(), more.begin(), more.end());
    auto hdr = decode(messages, false);
    // At 10 fps pictures are 0.1 s apart, so the 0.25 s advance leaves room for at least two.
    EXPECT_GE(hdr.pictures, 2);
    EXPECT_EQ(hdr.format, AV_PIX_FMT_YUV420P10LE);
    EXPECT_EQ(hdr.transfer, AVCOL_TRC_SMPTE2084);

    session->received(frame(K::toviMotionColor, Bytes{1}));
    messages = link->take();
    EXPECT_EQ(states(messages, K::toviMotionColor), Bytes{1});
    // No HDR request was sent here; the session reports by itself that HDR went off.
    EXPECT_EQ(states(messages, K::toviHDRState), Bytes{0}) << "motion replaces HDR";
    queue.advance(Seconds(0.25));
    // This replaces the earlier batch, so the motion sets must arrive during the advance for the
    // decode below to work.
    messages = link->take();
    EXPECT_TRUE(ofKind(messages, K::frame).empty());
    const auto motion = decode(messages, true);
    EXPECT_GE(motion.pictures, 2);
    EXPECT_EQ(motion.format, AV_PIX_FMT_YUV444P);

    session->received(frame(K::toviMotionColor, Bytes{0}));
    EXPECT_EQ(states(link->take(), K::toviMotionColor), Bytes{0});
    queue.advance(Seconds(0.25));
    messages = link->take();
    EXPECT_TRUE(ofKind(messages, K::toviMotionFrame).empty());
    // Leaving motion mode leads to plain 8-bit 4:2:0; the HDR stream that ran before it does not
    // come back.
    EXPECT_EQ(decode(messages, false).format, AV_PIX_FMT_YUV420P);
}

TEST_F(VideoModesTest, OptionsChooseTheStartingStreamAndCanRefuseTheModes) {
    context.options.video = StreamProfile::main10HLG;
    auto messages = greet();
    // State 1 comes with the greeting, before any client request, because the option chose the
    // stream.
    EXPECT_EQ(states(messages, K::toviHDRState), Bytes{1});
    queue.advance(Seconds(0.25));
    const auto more = link->take();
    messages.insert(messages.end(), more.begin(), more.end());
    EXPECT_EQ(decode(messages, false).transfer, AVCOL_TRC_ARIB_STD_B67);
    session->closed();

    context.options.video = StreamProfile::main;
    context.options.refuseVideoModes = true;
    // A new link keeps the first session's messages out of the second one's results.
    link = std::make_shared<MemoryLink>();
    greet();
    session->received(frame(K::toviHDRState, Bytes{1}));
    session->received(frame(K::toviMotionColor, Bytes{1}));
    messages = link->take();
    EXPECT_EQ(states(messages, K::toviHDRState), Bytes{2}) << "failed, back to plain HEVC";
    EXPECT_EQ(states(messages, K::toviMotionColor), Bytes{2});
    queue.advance(Seconds(0.25));
    // The refused requests leave the stream running as plain 8-bit 4:2:0.
    EXPECT_EQ(decode(link->take(), false).format, AV_PIX_FMT_YUV420P);
}

} // namespace
} // namespace tovi::testhost
