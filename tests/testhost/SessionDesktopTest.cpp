// The session's desktop: what follows the window list decodes with the library's client-side
// decoders and FFmpeg's image decoders, and app, window, display and input requests act on it.

#include <gtest/gtest.h>

#include <memory>

#include "support/MemoryLink.h"
#include "testhost/HostDesktop.h"
#include "testhost/HostSession.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/Hello.h"
#include "tovi/session/ImageBlob.h"
#include "tovi/session/MacPointer.h"
#include "tovi/session/WindowList.h"
#include "tovi/media/ToviAudio.h"
#include "tovi/media/ToviMicFormat.h"
#include "tovi/media/ToviMicState.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <cmath>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tovi::testhost {
namespace {

using testing::MemoryLink;
using testing::ofKind;
using testing::single;
using K = StreamMessageKind;

// The size of the one image in `bytes`, as FFmpeg's decoder reads it.
std::optional<std::pair<int, int>> imageSize(AVCodecID id, ByteView bytes) {
    // Without a decoder for this ID the context stays null, the condition below fails and the
    // result is empty.
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::optional<std::pair<int, int>> size;
    if (context && packet && frame && avcodec_open2(context, codec, nullptr) == 0) {
        // FFmpeg's field is not const, hence the cast. The packet only borrows the bytes, which
        // must outlive the decoding.
        packet->data = const_cast<std::uint8_t*>(bytes.data());
        packet->size = static_cast<int>(bytes.size());
        // The whole image is in one packet, so a single send and a single receive give the
        // picture. Any failure leaves size empty, which callers read as "not decodable".
        if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0)
            size = std::pair{frame->width, frame->height};
    }
    packet->data = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    // The context may be null here, when no decoder was found; avcodec_free_context accepts that.
    avcodec_free_context(&context);
    return size;
}

// Wraps an encoded payload as a serialized message with a fixed time, ready for received().
Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}
// Encodes a record and passes it on to the overload above. An argument that is already Bytes picks
// that overload directly, because a plain function wins over an equally good template, so it is
// not encoded a second time.
template <typename T>
Bytes frame(K kind, const T& record) {
    return frame(kind, Wire::encode(record));
}

// Each test begins with a session that has already had its hello, so the introduction is waiting
// in the link. Tests that do not look at it call take() first to clear it away.
class SessionDesktopTest : public ::testing::Test {
protected:
    SessionDesktopTest() {
        context.queue = &queue;
        context.admits = [](const std::optional<Bytes>&) { return true; };
        session = HostSession::make(context, link, PeerInfo{1, Bytes(32, 1), "orrel/1"});
        session->start();
        session->received(frame(K::hello, Hello{"1.0", "1", 1, "Phone"}));
    }
    // Declared first because the context points to it: it is destroyed last, after the session
    // that runs on it.
    ManualScheduler queue;
    HostContext context;
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
};

TEST_F(SessionDesktopTest, IntroducesAppsIconsThumbnailsAndTheCursorInDecodableForms) {
    const auto messages = link->take();
    const auto apps = single<std::vector<AppInfo>>(messages, K::appList);
    ASSERT_TRUE(apps);
    EXPECT_EQ(*apps, HostDesktop::apps());
    const auto icons = ofKind(messages, K::appIcon);
    // One icon fewer than there are apps, which also makes the index below valid: icon i belongs
    // to app i.
    ASSERT_EQ(icons.size(), apps->size() - 1) << "every app but the last";
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const auto icon = ImageBlob::decodeIcon(icons[i].payload);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->bundleID, (*apps)[i].bundleID);
        // Checks only that FFmpeg can decode the picture; its size does not matter here.
        EXPECT_TRUE(imageSize(AV_CODEC_ID_PNG, icon->png));
    }
    const auto thumbnails = ofKind(messages, K::thumbnail);
    ASSERT_EQ(thumbnails.size(), 3u);
    const auto clock = ImageBlob::decodeThumbnail(thumbnails[2].payload);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->windowID, 103u);
    EXPECT_TRUE(imageSize(AV_CODEC_ID_MJPEG, clock->jpeg));
    const auto cursors = ofKind(messages, K::cursorShape);
    ASSERT_EQ(cursors.size(), 1u);
    const auto cursor = CursorShapeBlob::decode(cursors[0].payload);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->hotspotX, 1);
    EXPECT_EQ(cursor->width, 16);
    // The shape says 16 wide while its PNG is 32 by 32, two pixels for each unit of width.
    EXPECT_EQ(imageSize(AV_CODEC_ID_PNG, cursor->png), (std::pair{32, 32}));
}

TEST_F(SessionDesktopTest, LaunchWindowCommandsAndDisplaysChangeTheWindowList) {
    link->take();
    // Sends one client message and returns the last window list it brought about, or nothing if
    // none was sent. The session answers within received(), so the clock need not move. An empty
    // result is how the test sees that a request changed nothing.
    auto listAfter = [&](K kind, Bytes payload) {
        session->received(frame(kind, std::move(payload)));
        const auto messages = link->take();
        const auto lists = ofKind(messages, K::windowList);
        return lists.empty() ? std::nullopt : Wire::decode<WindowList>(lists.back().payload);
    };
    auto launched = listAfter(K::launchApp, Wire::encode(LaunchApp{"app.velnor.testhost.terminal"}));
    ASSERT_TRUE(launched);
    ASSERT_EQ(launched->windows.size(), 4u);
    EXPECT_EQ(launched->windows.front().appName, "Terminal") << "the launched app's window comes first";
    const auto terminal = launched->windows.front().id;
    EXPECT_FALSE(listAfter(K::launchApp, Wire::encode(LaunchApp{"app.unknown"}))) << "no such app: nothing changes";
    // Ledger already has window 102, so no fifth window opens; 102 moves to the front and the
    // terminal falls to second place.
    const auto again = listAfter(K::launchApp, Wire::encode(LaunchApp{"app.velnor.testhost.ledger"}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->windows.size(), 4u) << "an app with a window comes to the front";
    EXPECT_EQ(again->windows.front().id, 102u);

    // The terminal's window has to be the watched one, so that closing it below forces the session
    // onto another source.
    session->received(frame(K::selectSource, StreamSource::window(terminal)));
    link->take();
    const auto full = listAfter(K::windowCommand, Wire::encode(WindowCommand{terminal, WindowCommand::Action::fullScreen}));
    ASSERT_TRUE(full);
    // Index 1 is the terminal, behind the ledger window brought to the front above.
    EXPECT_EQ(full->windows[1].width, 1280);
    const auto closed = listAfter(K::windowCommand, Wire::encode(WindowCommand{terminal, WindowCommand::Action::close}));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->windows.size(), 3u);
    EXPECT_EQ(closed->active, StreamSource::desktop()) << "the watched window went: the desktop is shown";
    // The window was closed a step earlier, so its ID no longer matches any and no list is sent.
    EXPECT_FALSE(listAfter(K::windowCommand, Wire::encode(WindowCommand{terminal, WindowCommand::Action::minimize})));

    // The payload is a bare 32-bit display number. Display 2 exists and becomes the desktop's
    // display; 9 does not and is ignored.
    const auto side = listAfter(K::toviDisplay, Wire::encode(std::uint32_t{2}));
    ASSERT_TRUE(side);
    EXPECT_EQ(side->desktopDisplay, 2u);
    EXPECT_FALSE(listAfter(K::toviDisplay, Wire::encode(std::uint32_t{9})));
}

TEST_F(SessionDesktopTest, ThePointerFollowsPointerInputAndCountsEveryInput) {
    link->take();
    // Three inputs, three answers: a move inside the picture, a text input, and a move to x = 1.5,
    // beyond its right edge. Each answer's seen value counts the inputs so far, whatever their
    // type.
    session->received(frame(K::input, InputEvent{InputEvent::Pointer{PointerAction::move, 0.25, 0.75}}));
    session->received(frame(K::input, InputEvent{InputEvent::Text{"a"}}));
    session->received(frame(K::input, InputEvent{InputEvent::Pointer{PointerAction::move, 1.5, 0.5}}));
    const auto pointers = ofKind(link->take(), K::macPointer);
    ASSERT_EQ(pointers.size(), 3u);
    const auto first = Wire::decode<MacPointer>(pointers[0].payload);
    const auto second = Wire::decode<MacPointer>(pointers[1].payload);
    const auto third = Wire::decode<MacPointer>(pointers[2].payload);
    EXPECT_EQ(first->position(), (std::pair{0.25, 0.75}));
    EXPECT_EQ(second->position(), first->position()) << "a key press leaves the pointer where it was";
    EXPECT_EQ(second->seen, 2);
    EXPECT_FALSE(third->position()) << "outside the picture";
    EXPECT_EQ(third->seen, 3);
}

// Switches the sound on, compares samples with a computed sine, then switches it off and checks
// that the packets stop.
TEST_F(SessionDesktopTest, TheMacsSoundIsASineInValidPacketsWhileTheClientListens) {
    link->take();
    session->received(frame(K::toviAudioState, ToviAudio::request(true)));
    // Kept and joined with the later messages, since sound packets may already follow the state
    // here.
    auto messages = link->take();
    const auto state = ofKind(messages, K::toviAudioState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_TRUE(ToviAudio::hostSending(state[0].payload));
    // A packet holds 960 frames, 20 ms at 48000 a second, so 0.1 seconds gives at least five.
    queue.advance(Seconds(0.1));
    const auto more = link->take();
    messages.insert(messages.end(), more.begin(), more.end());
    const auto packets = ofKind(messages, K::toviAudioPCM);
    ASSERT_GE(packets.size(), 5u);
    // Left and right alike, continuing from packet to packet.
    auto sampleAt = [&](std::size_t frameIndex, int channel) {
        const auto& p = packets[frameIndex / 960].payload;
        const auto at = (frameIndex % 960) * 4 + static_cast<std::size_t>(channel) * 2;
        return static_cast<std::int16_t>(p[at] | (p[at + 1] << 8));
    };
    for (const auto& p : packets) EXPECT_TRUE(ToviAudio::validPacket(p.payload));
    // 27 lies near the first peak, as a cycle is about 109 frames; 959 and 960 stand on either
    // side of a packet boundary, where a restarted phase would show.
    for (const std::size_t i : {0u, 27u, 959u, 960u, 2000u}) {
        // A 440 Hz tone at half of full scale. The tolerance of 1 leaves room for rounding to
        // whole samples.
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000) * 32767;
        EXPECT_NEAR(sampleAt(i, 0), expected, 1.0) << i;
        EXPECT_EQ(sampleAt(i, 1), sampleAt(i, 0)) << i;
    }

    session->received(frame(K::toviAudioState, ToviAudio::request(false)));
    EXPECT_FALSE(ToviAudio::hostSending(ofKind(link->take(), K::toviAudioState).at(0).payload));
    // Time for five more packets, had the sound not been stopped.
    queue.advance(Seconds(0.1));
    EXPECT_TRUE(ofKind(link->take(), K::toviAudioPCM).empty());
}

TEST_F(SessionDesktopTest, AHostWithoutSoundSaysSo) {
    // Set after the fixture has made the session, so this works only because the session looks at
    // the option when the request comes.
    context.options.noSound = true;
    link->take();
    session->received(frame(K::toviAudioState, ToviAudio::request(true)));
    const auto state = ofKind(link->take(), K::toviAudioState);
    ASSERT_EQ(state.size(), 1u);
    // The refusal is an answer of its own, the single byte 2, and no sound packets follow it.
    EXPECT_EQ(state[0].payload, Bytes{2});
    queue.advance(Seconds(0.1));
    EXPECT_TRUE(ofKind(link->take(), K::toviAudioPCM).empty());
}

TEST_F(SessionDesktopTest, TheVirtualInputTakesTheDeviceMicrophone) {
    // The process ID in the name keeps test runs going on at the same time out of each other's
    // file.
    const auto path = std::filesystem::temp_directory_path() / ("tovi-mic-" + std::to_string(::getpid()));
    // Clears away a leftover file, because the whole content is compared below.
    std::filesystem::remove(path);
    context.options.micFile = path.string();
    auto mic = single<ToviMicState>(link->take(), K::toviMicState);
    ASSERT_TRUE(mic);
    // The introduction already names the virtual input and reports it idle, before the device asks
    // for anything.
    EXPECT_EQ(*mic, (ToviMicState{ToviMicState::idle, std::string(HostSession::virtualInput)}));

    session->received(frame(K::toviMicState, ToviMicFormat::request(true)));
    mic = single<ToviMicState>(link->take(), K::toviMicState);
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->status, ToviMicState::active);
    session->received(frame(K::toviMicPCM, Bytes{1, 2, 3, 4}));
    // Samples are two bytes, so three bytes cannot be a whole number of them. The packet is
    // dropped entirely and the next one is still taken.
    session->received(frame(K::toviMicPCM, Bytes{9, 9, 9})); // not whole samples
    session->received(frame(K::toviMicPCM, Bytes{5, 6}));
    session->received(frame(K::toviMicState, ToviMicFormat::request(false)));
    mic = single<ToviMicState>(link->take(), K::toviMicState);
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->status, ToviMicState::idle);

    std::ifstream in(path, std::ios::binary);
    // The two good packets stand one after the other, with none of the 9s between them.
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), (Bytes{1, 2, 3, 4, 5, 6}));
    std::filesystem::remove(path);
}

} // namespace
} // namespace tovi::testhost
