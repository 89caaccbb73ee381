// The session's desktop: what follows the window list decodes with the library's client-side
// decoders and FFmpeg's image decoders, and app, window, display and input requests act on it.

#include <gtest/gtest.h>

#include <memory>

#include "support/MemoryLink.h"
#include "testhost/HostSession.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/Hello.h"
#include "tovi/session/ImageBlob.h"
#include "tovi/session/MacPointer.h"
#include "tovi/session/WindowList.h"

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
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::optional<std::pair<int, int>> size;
    if (context && packet && frame && avcodec_open2(context, codec, nullptr) == 0) {
        packet->data = const_cast<std::uint8_t*>(bytes.data());
        packet->size = static_cast<int>(bytes.size());
        if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0)
            size = std::pair{frame->width, frame->height};
    }
    packet->data = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return size;
}

Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}
template <typename T>
Bytes frame(K kind, const T& record) {
    return frame(kind, Wire::encode(record));
}

class SessionDesktopTest : public ::testing::Test {
protected:
    SessionDesktopTest() {
        context.queue = &queue;
        context.admits = [](const std::optional<Bytes>&) { return true; };
        session = HostSession::make(context, link, PeerInfo{1, Bytes(32, 1), "orrel/1"});
        session->start();
        session->received(frame(K::hello, Hello{"1.0", "1", 1, "Phone"}));
    }
    ManualScheduler queue;
    HostContext context;
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
};

TEST_F(SessionDesktopTest, IntroducesAppsIconsThumbnailsAndTheCursorInDecodableForms) {
    const auto messages = link->take();
    const auto apps = single<std::vector<AppInfo>>(messages, K::appList);
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 8u) << "the desktop's seven installed apps and Notes";
    const auto icons = ofKind(messages, K::appIcon);
    ASSERT_EQ(icons.size(), apps->size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const auto icon = ImageBlob::decodeIcon(icons[i].payload);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->bundleID, (*apps)[i].bundleID);
        EXPECT_EQ(imageSize(AV_CODEC_ID_PNG, icon->png), (std::pair{64, 64}));
    }
    const auto thumbnails = ofKind(messages, K::thumbnail);
    ASSERT_EQ(thumbnails.size(), 3u);
    const auto clock = ImageBlob::decodeThumbnail(thumbnails[2].payload);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->windowID, 103u);
    EXPECT_EQ(imageSize(AV_CODEC_ID_MJPEG, clock->jpeg), (std::pair{160, 160})) << "the window's aspect";
    const auto cursors = ofKind(messages, K::cursorShape);
    ASSERT_EQ(cursors.size(), 1u);
    const auto cursor = CursorShapeBlob::decode(cursors[0].payload);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->hotspotX, 1);
    EXPECT_EQ(cursor->width, 16);
    EXPECT_EQ(imageSize(AV_CODEC_ID_PNG, cursor->png), (std::pair{32, 32}));
}

TEST_F(SessionDesktopTest, LaunchWindowCommandsAndDisplaysChangeTheWindowList) {
    link->take();
    auto listAfter = [&](K kind, Bytes payload) {
        session->received(frame(kind, std::move(payload)));
        const auto messages = link->take();
        const auto lists = ofKind(messages, K::windowList);
        return lists.empty() ? std::nullopt : Wire::decode<WindowList>(lists.back().payload);
    };
    auto launched = listAfter(K::launchApp, Wire::encode(LaunchApp{"app.velnor.testhost.notes"}));
    ASSERT_TRUE(launched);
    ASSERT_EQ(launched->windows.size(), 4u);
    EXPECT_EQ(launched->windows.front().appName, "Notes") << "the launched app's window comes first";
    const auto notes = launched->windows.front().id;
    EXPECT_FALSE(listAfter(K::launchApp, Wire::encode(LaunchApp{"app.unknown"}))) << "no such app: nothing changes";
    const auto again = listAfter(K::launchApp, Wire::encode(LaunchApp{"app.velnor.testhost.ledger"}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->windows.size(), 4u) << "an app with a window comes to the front";
    EXPECT_EQ(again->windows.front().id, 102u);

    session->received(frame(K::selectSource, StreamSource::window(notes)));
    link->take();
    const auto full = listAfter(K::windowCommand, Wire::encode(WindowCommand{notes, WindowCommand::Action::fullScreen}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->windows[1].width, 1280);
    const auto closed = listAfter(K::windowCommand, Wire::encode(WindowCommand{notes, WindowCommand::Action::close}));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->windows.size(), 3u);
    EXPECT_EQ(closed->active, StreamSource::desktop()) << "the watched window went: the desktop is shown";
    EXPECT_FALSE(listAfter(K::windowCommand, Wire::encode(WindowCommand{notes, WindowCommand::Action::minimize})));

    const auto side = listAfter(K::toviDisplay, Wire::encode(std::uint32_t{2}));
    ASSERT_TRUE(side);
    EXPECT_EQ(side->desktopDisplay, 2u);
    EXPECT_FALSE(listAfter(K::toviDisplay, Wire::encode(std::uint32_t{9})));
}

TEST_F(SessionDesktopTest, ThePointerFollowsPointerInputAndCountsEveryInput) {
    link->take();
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

} // namespace
} // namespace tovi::testhost
