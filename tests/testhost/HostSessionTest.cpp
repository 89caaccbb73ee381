// The host's session logic over an in-memory link in virtual time: greeting, video, pings,
// menus, settings, source and viewport changes, the record and the scripted misbehaviours.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/HevcDecoder.h"
#include "support/MemoryLink.h"
#include "testhost/HostSession.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/Hello.h"
#include "tovi/settings/HostSettingsChange.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/PressMenuItem.h"
#include "tovi/session/WindowList.h"

namespace tovi::testhost {
namespace {

using testing::MemoryLink;
using testing::ofKind;
using testing::ReceivedMessage;
using testing::single;
using K = StreamMessageKind;
using Sizes = std::vector<std::pair<int, int>>;

// Builds the expected list for a run of equal pictures, so count and size are checked in one
// comparison.
Sizes repeated(std::size_t n, int width, int height) {
    return Sizes(n, std::pair{width, height});
}

Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}
template <typename T>
Bytes frame(K kind, const T& record) {
    // Encodes a record first. A Bytes argument picks the overload above, because a plain function
    // wins over an equally good template, so raw payloads go out as they are.
    return frame(kind, Wire::encode(record));
}

// Runs one session at a time against an in-memory link. Nothing happens by itself: messages come
// from received, and time moves only through advance, so the counts of pictures are exact.
class HostSessionTest : public ::testing::Test {
protected:
    HostSessionTest() {
        context.options.width = 160;
        context.options.height = 96;
        // Ten pictures a second means one every 0.1 s. The waits in the tests end between two
        // pictures, at 0.95 or 0.35 for example, so that rounding cannot add or lose one.
        context.options.fps = 10;
        context.queue = &queue;
        context.pictures = &pictures;
        // A fixed start plus the virtual time, so the stamps on pictures can be predicted.
        context.wallClock = [this] { return 1'766'000'000.0 + queue.now().count(); };
        // Admits a device with any fingerprint and refuses one without, which is how a test
        // chooses between the two.
        context.admits = [](const std::optional<Bytes>& fingerprint) { return fingerprint.has_value(); };
        context.launchID = "run-1";
    }

    // Starts a session but sends no hello, so tests can look at the time before the greeting. It
    // uses whatever link is current, so a test that wants a second session replaces the link
    // first.
    void open(std::optional<Bytes> fingerprint = Bytes(32, 7)) {
        session = HostSession::make(context, link, PeerInfo{1, std::move(fingerprint), "orrel/1"});
        session->start();
    }
    void greet() {
        open();
        session->received(frame(K::hello, Hello{"1.0", "1", 1, "Test Phone"}));
    }
    void advance(double seconds) { queue.advance(Seconds(seconds)); }

    // Decodes every picture among `messages` and returns their sizes.
    Sizes pictureSizes(const std::vector<ReceivedMessage>& messages) {
        Sizes sizes;
        for (const auto& m : messages) {
            // Parameter sets are applied in the order they arrive, since the frames after them
            // depend on them. The decoder keeps its state between calls, so a later batch may
            // consist of frames that build on earlier ones.
            if (m.header.kind == K::parameterSets) decoder.apply(*ParameterSets::decode(m.payload));
            if (m.header.kind != K::frame) continue;
            const auto picture = decoder.decode(m.payload);
            EXPECT_TRUE(picture) << "a frame did not decode";
            if (picture) sizes.emplace_back(picture->width, picture->height);
        }
        return sizes;
    }

    ManualScheduler queue;
    HostContext context;
    // The clock is looked up at each call, because the constructor assigns context.wallClock only
    // after this member has been built.
    PictureStreams pictures{queue, [this] { return context.wallClock(); }};
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
    testing::HevcDecoder decoder;
};

TEST_F(HostSessionTest, HelloBringsWindowListSettingsAndDecodablePictures) {
    open();
    advance(1);
    EXPECT_TRUE(link->take().empty()) << "nothing goes out before the hello";

    session->received(frame(K::hello, Hello{"1.0", "1", 1, "Test Phone"}));
    auto first = link->take();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0].header.kind, K::windowList) << "the window list completes the connection";
    const auto list = single<WindowList>(first, K::windowList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->macName, "Test Mac");
    EXPECT_EQ(list->active, StreamSource::desktop());
    EXPECT_EQ(list->windows.size(), 3u);
    EXPECT_EQ(list->launchID, "run-1");
    const auto settings = single<HostSettingsState>(first, K::hostSettings);
    ASSERT_TRUE(settings);
    // Sent without being asked for, so it answers no token.
    EXPECT_FALSE(settings->answering);
    EXPECT_EQ(settings->settings.maxFPS, 10);

    advance(0.95); // pictures at 0, 0.1, …, 0.9
    auto later = link->take();
    // Joins both batches, so the ten pictures are counted whether the first left with the greeting
    // or just after it.
    first.insert(first.end(), later.begin(), later.end());
    const auto frames = ofKind(first, K::frame);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_TRUE(frames[0].header.isKeyframe);
    EXPECT_FALSE(frames[1].header.isKeyframe);
    EXPECT_EQ(ofKind(first, K::parameterSets).size(), 1u);
    // Decodes all ten in order, so a frame that did not fit its predecessors would fail here.
    EXPECT_EQ(pictureSizes(first), repeated(10, 160, 96));
    // Pictures are stamped with the host's wall clock at capture.
    EXPECT_DOUBLE_EQ(frames[3].header.timestamp, 1'766'000'000.0 + 1.3);
}

TEST_F(HostSessionTest, PingsComeBackUnchangedAndMayBeDelayed) {
    greet();
    link->take();
    // An empty ping has to be answered as well.
    for (const Bytes& ping : {Bytes(8, 0x3F), Bytes(16, 0xA5), Bytes{}}) {
        session->received(frame(K::ping, ping));
        const auto pongs = ofKind(link->take(), K::pong);
        ASSERT_EQ(pongs.size(), 1u);
        EXPECT_EQ(pongs[0].payload, ping);
    }

    // Changed in the middle of the session, and it holds from the next ping on. The checks at 0.4
    // s and 0.6 s lie on either side of the delay.
    context.options.pongDelay = 0.5;
    session->received(frame(K::ping, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    advance(0.4);
    EXPECT_TRUE(ofKind(link->take(), K::pong).empty());
    advance(0.2);
    EXPECT_EQ(ofKind(link->take(), K::pong).size(), 1u);
}

TEST_F(HostSessionTest, PingsAndRequestsGetNoAnswerWhileTheLinkIsBackedUp) {
    greet();
    link->take();
    // One byte above the limit is enough to hold answers back.
    link->queued = HostSession::maxQueuedBytes + 1;
    context.options.pongDelay = 0.5;
    session->received(frame(K::ping, Bytes(8, 1))); // delayed: the link is still backed up when it is due
    context.options.pongDelay = 0;
    // Each ping is 1,048,576 bytes, the largest payload a client may send, so they are refused an
    // answer because of the backlog and not because of their size.
    for (int i = 0; i < 8; ++i) session->received(frame(K::ping, Bytes(1024 * 1024, 2)));
    session->received(frame(K::fetchMenu, FetchMenu{std::nullopt, std::nullopt, std::nullopt, 0}));
    // Goes past the 0.5 s at which the delayed pong is due.
    advance(0.6);
    auto messages = link->take();
    EXPECT_TRUE(ofKind(messages, K::pong).empty());
    EXPECT_TRUE(ofKind(messages, K::macMenu).empty());

    link->queued = 0;
    // Just one pong comes back, and it carries this payload: the pings skipped earlier are
    // dropped, not answered late.
    session->received(frame(K::ping, Bytes(8, 3)));
    messages = link->take();
    ASSERT_EQ(ofKind(messages, K::pong).size(), 1u);
    EXPECT_EQ(ofKind(messages, K::pong)[0].payload, Bytes(8, 3));
}

TEST_F(HostSessionTest, KeyframeRequestResendsParameterSetsAndAnIdrPicture) {
    greet();
    // The pictures at 0, 0.1, 0.2 and 0.3 s are gone after the take, so the request falls between
    // two pictures.
    advance(0.35);
    link->take();
    session->received(frame(K::toviKeyframe, Bytes{}));
    // Covers only the picture at 0.4 s, so the batch is exactly the sets and one frame.
    advance(0.1);
    const auto messages = link->take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].header.kind, K::parameterSets);
    EXPECT_EQ(messages[1].header.kind, K::frame);
    EXPECT_TRUE(messages[1].header.isKeyframe);
    // A client that starts here decodes the stream.
    EXPECT_EQ(pictureSizes(messages), (repeated(1, 160, 96)));
}

TEST_F(HostSessionTest, FollowsSourceAndViewport) {
    greet();
    advance(0.05);
    link->take();

    session->received(frame(K::selectSource, StreamSource::window(103))); // a 400 × 400 window
    auto messages = link->take();
    const auto list = single<WindowList>(messages, K::windowList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->active, StreamSource::window(103));
    // Less than the 0.1 s between pictures, so waiting for the old rhythm would not be enough in
    // general; the window gets its picture without that wait.
    advance(0.08); // a new picture stream starts at once
    messages = link->take();
    ASSERT_FALSE(ofKind(messages, K::frame).empty());
    EXPECT_EQ(ofKind(messages, K::parameterSets).size(), 1u) << "the new picture brings its own sets";
    EXPECT_EQ(pictureSizes(messages), (repeated(1, 400, 400)));

    // A viewport of 100 × 60 points at scale 2 fits the window into 120 × 120 pixels; fps 5 halves the rate.
    session->received(frame(K::viewport, Viewport{100, 60, 2.0, true, 5}));
    advance(0.95);
    const auto sizes = pictureSizes(link->take());
    EXPECT_EQ(sizes, repeated(5, 120, 120));

    session->received(frame(K::selectSource, StreamSource::window(999))); // no such window
    // An unknown window changes nothing, so no new list is sent.
    EXPECT_TRUE(ofKind(link->take(), K::windowList).empty());

    session->received(frame(K::selectSource, StreamSource::none()));
    ASSERT_EQ(single<WindowList>(link->take(), K::windowList)->active, StreamSource::none());
    // Selecting no source is confirmed by a list, and then the pictures stop.
    advance(1.0);
    EXPECT_TRUE(ofKind(link->take(), K::frame).empty());
}

TEST_F(HostSessionTest, AnswersMenusAndSettingsChangesWithTheirTokens) {
    greet();
    link->take();

    // A request that names no menu gets the menu bar, without a token in the answer.
    session->received(frame(K::fetchMenu, FetchMenu{std::nullopt, std::nullopt, std::nullopt, 0}));
    const auto bar = single<MacMenu>(link->take(), K::macMenu);
    ASSERT_TRUE(bar && bar->menus);
    EXPECT_EQ(bar->version, 1);
    EXPECT_FALSE(bar->answering);
    ASSERT_GE(bar->menus->size(), 2u);

    // A request that names a menu gets that menu's items, and the answer carries the token 1.
    session->received(frame(K::fetchMenu, FetchMenu{1, "2", "File", 1}));
    const auto file = single<MacMenu>(link->take(), K::macMenu);
    ASSERT_TRUE(file && file->items);
    EXPECT_EQ(file->answering, 1);
    EXPECT_EQ(file->items->front().title, "New");

    struct Press {
        PressMenuItem press;
        bool pressed;
    };
    // Only the first press works. The second names version 1 like the first but is refused, the
    // third names version 7 while the menus are at version 1, and the fourth names an item that
    // does not exist.
    for (const auto& [press, pressed] : {Press{{1, "2.1", "New", 2}, true}, Press{{1, "3.2", "Redo", 3}, false},
                                         Press{{7, "2.1", "New", 4}, false}, Press{{1, "nope", "?", 5}, false}}) {
        session->received(frame(K::pressMenuItem, press));
        const auto answer = single<MacMenu>(link->take(), K::macMenu);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->answering, press.token);
        EXPECT_EQ(answer->pressed, pressed) << *press.id;
        // A note explains a refusal and is absent when the press worked.
        EXPECT_EQ(answer->note.has_value(), !pressed);
    }

    // The new rate has to show in two places, the stored settings and the description of the
    // running stream, and the report names the change by its token 41.
    HostSettingsChange change;
    change.token = 41;
    change.maxFPS = 5;
    session->received(frame(K::changeSettings, change));
    const auto report = single<HostSettingsState>(link->take(), K::hostSettings);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->answering, 41);
    EXPECT_EQ(report->settings.maxFPS, 5);
    ASSERT_TRUE(report->stream);
    EXPECT_EQ(report->stream->fps, 5);
}

TEST_F(HostSessionTest, SettingsChangesMayBeRefusedOrIgnored) {
    using M = HostOptions::SettingsMode;
    for (const auto mode : {M::refuse, M::ignore}) {
        SCOPED_TRACE(static_cast<int>(mode));
        context.options.settingsMode = mode;
        // Each mode gets its own link and session, so nothing from the first mode can be counted
        // in the second.
        link = std::make_shared<MemoryLink>();
        greet();
        link->take();
        HostSettingsChange change;
        change.token = 7;
        change.maxFPS = 5;
        session->received(frame(K::changeSettings, change));
        const auto reports = ofKind(link->take(), K::hostSettings);
        if (mode == M::ignore) {
            // Ignoring means silence: a client that waits for its token gets no report at all.
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_EQ(reports.size(), 1u);
            const auto report = Wire::decode<HostSettingsState>(reports[0].payload);
            EXPECT_EQ(report->answering, 7) << "the refusal names the change";
            // The value is still 10 from the fixture, so the refused 5 was not applied in part.
            EXPECT_EQ(report->settings.maxFPS, 10) << "and keeps the old value";
        }
        session->closed();
    }
}

TEST_F(HostSessionTest, MenusChangeVersionOnAScheduleAndRefuseStalePresses) {
    context.options.menuVersionEvery = 1.0;
    greet();
    link->take();
    // Just past the first change at 1.0 s, so the version has gone from 1 to 2 and the new bar was
    // sent without a request.
    advance(1.05);
    const auto bar = single<MacMenu>(link->take(), K::macMenu);
    ASSERT_TRUE(bar && bar->menus);
    EXPECT_EQ(bar->version, 2);
    // Same item as the successful press below; only the version it names is out of date.
    session->received(frame(K::pressMenuItem, PressMenuItem{1, "2.1", "New", 9}));
    const auto stale = single<MacMenu>(link->take(), K::macMenu);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->pressed, false);
    EXPECT_EQ(stale->note, "The menus changed.");
    session->received(frame(K::pressMenuItem, PressMenuItem{2, "2.1", "New", 10}));
    EXPECT_EQ(single<MacMenu>(link->take(), K::macMenu)->pressed, true);
    advance(1.0);
    // At 2.05 s the second change has happened.
    EXPECT_EQ(single<MacMenu>(link->take(), K::macMenu)->version, 3);
}

TEST_F(HostSessionTest, RecordsEveryMessageAsOneJsonLine) {
    const std::string path = ::testing::TempDir() + "testhost-record-" + std::to_string(::getpid()) + ".jsonl";
    std::string error;
    auto record = MessageRecord::open(path, error);
    ASSERT_TRUE(record) << error;
    context.record = record.get();
    greet();
    session->received(frame(K::viewport, Viewport{390, 844, 3.0, std::nullopt, 60}));
    session->received(frame(K::ping, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // Valid JSON, but the width is no number, so the payload cannot be decoded. The message still
    // has to get its own line.
    session->received(frame(K::viewport, toBytes("{\"width\":true}")));
    Bytes unknown = frame(K::tick, Bytes(100, 9));
    // The kind is the first byte of a message. Only that byte is changed, so the length in the
    // header still fits and the next message is read correctly.
    unknown[0] = 200; // names no kind
    session->received(unknown);
    ToviFileChannelPacket chunk(ToviFilePacketKind::chunk, Uuid::random());
    chunk.offset = 0;
    chunk.bytes = Bytes(1000, 1);
    session->received(frame(K::toviFile, chunk.encoded()));

    // The record is still open here, so its lines must have reached the file already.
    std::ifstream in(path);
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["kind"], "hello");
    EXPECT_EQ(lines[0]["byte"], 23);
    EXPECT_EQ(lines[0]["connection"], 1);
    EXPECT_EQ(lines[0]["payload"]["device"], "Test Phone");
    EXPECT_DOUBLE_EQ(lines[0]["timestamp"].get<double>(), 1'766'000'000.5);
    // The fourth field was left unset, so its key is missing and not null.
    EXPECT_EQ(lines[1]["payload"], Json::parse(R"({"width":390.0,"height":844.0,"scale":3.0,"fps":60})"));
    EXPECT_EQ(lines[2]["kind"], "ping");
    EXPECT_EQ(lines[2]["length"], 8);
    // A short raw payload is recorded in Base64, while the 100 bytes of the unknown message below
    // leave only their length.
    EXPECT_EQ(lines[2]["bytes"], "AQIDBAUGBwg=");
    EXPECT_EQ(lines[3]["undecodable"], true);
    EXPECT_FALSE(lines[3].contains("payload"));
    EXPECT_EQ(lines[4]["kind"], "unknown");
    EXPECT_EQ(lines[4]["byte"], 200);
    EXPECT_EQ(lines[4]["error"], "a client does not send unknown");
    EXPECT_EQ(lines[4]["length"], 100);
    EXPECT_FALSE(lines[4].contains("bytes"));
    EXPECT_EQ(lines[5]["payload"]["kind"], "chunk");
    EXPECT_FALSE(lines[5]["payload"].contains("bytes")) << "file content stays out of the record";
    // The size of what was left out is kept, under the name of the field.
    EXPECT_EQ(lines[5]["omitted"]["bytes"], 1000);
    std::remove(path.c_str());
}

TEST_F(HostSessionTest, MessagesSplitAnywhereArriveWhole) {
    open();
    Bytes stream = frame(K::hello, Hello{});
    const auto ping = frame(K::ping, Bytes(8, 1));
    stream.insert(stream.end(), ping.begin(), ping.end());
    // One byte per call splits the stream inside the header, inside the payload and where two
    // messages meet. The byte is a copy that lives for one pass of the loop, so the session has to
    // store what it has not used yet.
    for (const auto byte : stream) session->received(ByteView(&byte, 1));
    const auto messages = link->take();
    EXPECT_EQ(ofKind(messages, K::windowList).size(), 1u);
    EXPECT_EQ(ofKind(messages, K::pong).size(), 1u);
}

TEST_F(HostSessionTest, RecordsWhatAClientMayNotSendAsErrorsAndEndsAtAnOversizedPayload) {
    const std::string path = ::testing::TempDir() + "testhost-breaches-" + std::to_string(::getpid()) + ".jsonl";
    std::string error;
    auto record = MessageRecord::open(path, error);
    ASSERT_TRUE(record) << error;
    context.record = record.get();
    greet();
    link->take();
    session->received(frame(K::pong, Bytes(8, 1)));                                   // only a host sends it
    // The limit itself is allowed; one byte more, below, ends the session.
    session->received(frame(K::input, Bytes(StreamMessage::maxClientPayload, ' '))); // exactly the limit
    session->received(frame(K::ping, Bytes(8, 4)));
    EXPECT_EQ(ofKind(link->take(), K::pong).size(), 1u) << "a breach of direction does not end the session";
    EXPECT_FALSE(link->dropped);

    // Only a header is sent, with no payload behind it. The announced length alone ends the
    // session, so the host does not first collect the bytes.
    Bytes header(StreamMessage::headerLength);
    StreamMessage::writeHeader(header.data(), K::input, 0, false,
                               static_cast<std::uint32_t>(StreamMessage::maxClientPayload + 1));
    session->received(header);
    EXPECT_TRUE(link->dropped);

    std::ifstream in(path);
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    // The hello, the pong, the input at the limit, the ping and the header that was too large, in
    // order of arrival.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1]["error"], "a client does not send pong");
    EXPECT_EQ(lines[1]["kind"], "pong");
    EXPECT_EQ(lines[1]["byte"], 11);
    EXPECT_FALSE(lines[2].contains("error"));
    EXPECT_EQ(lines[2]["length"], StreamMessage::maxClientPayload);
    EXPECT_EQ(lines[3]["kind"], "ping");
    EXPECT_EQ(lines[4]["error"], "a client payload above 1048576 bytes");
    EXPECT_EQ(lines[4]["kind"], "input");
    EXPECT_EQ(lines[4]["length"], StreamMessage::maxClientPayload + 1);
    std::remove(path.c_str());
}

TEST_F(HostSessionTest, RefusesADeviceItDoesNotAdmit) {
    link = std::make_shared<MemoryLink>();
    open(std::nullopt);
    // The fixture admits only devices with a fingerprint, so this hello is answered with a
    // goodbye. The link is finished, not dropped, and the reason is still among its messages.
    session->received(frame(K::hello, Hello{}));
    EXPECT_TRUE(link->finished);
    const auto messages = link->take();
    ASSERT_EQ(messages.size(), 1u) << "only the reason, no window list";
    const auto goodbye = single<Goodbye>(messages, K::goodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->reason, Goodbye::pairingRequired);
}

TEST_F(HostSessionTest, ScriptedGoodbyeReplacesTheWindowListOrEndsTheSessionLater) {
    // With no time set, the goodbye comes in answer to the hello, in place of the window list.
    context.options.goodbye = "busy";
    context.options.goodbyeMessage = "Two devices are connected already.";
    greet();
    auto messages = link->take();
    ASSERT_EQ(messages.size(), 1u);
    auto goodbye = single<Goodbye>(messages, K::goodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->reason, "busy");
    EXPECT_EQ(goodbye->message, "Two devices are connected already.");
    EXPECT_TRUE(link->finished);

    context.options.goodbye = "quit";
    context.options.goodbyeMessage.reset();
    // Lies between the two checks at 1.0 s and 1.1 s, so the first finds the session running and
    // the second finds it ended.
    context.options.goodbyeAfter = 1.05;
    link = std::make_shared<MemoryLink>();
    greet();
    advance(1.0);
    link->take();
    EXPECT_FALSE(link->finished);
    advance(0.1);
    messages = link->take();
    ASSERT_FALSE(messages.empty());
    // Pictures may come before it in the same batch, so only the last message is checked.
    EXPECT_EQ(messages.back().header.kind, K::goodbye);
    EXPECT_EQ(Wire::decode<Goodbye>(messages.back().payload)->reason, "quit");
    EXPECT_TRUE(link->finished);
    advance(1.0);
    EXPECT_TRUE(link->take().empty()) << "nothing after the goodbye";
}

TEST_F(HostSessionTest, AStoppingHostSaysItQuits) {
    greet();
    link->take();
    session->stopping();
    const auto goodbye = single<Goodbye>(link->take(), K::goodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->reason, Goodbye::quit);
    EXPECT_TRUE(link->finished);

    // The second half needs a session that was not greeted; its link is closed without a word.
    link = std::make_shared<MemoryLink>();
    open(); // no hello yet: nothing to say goodbye to
    session->stopping();
    EXPECT_TRUE(link->take().empty());
    EXPECT_TRUE(link->finished);
}

TEST_F(HostSessionTest, SendsItsSignedDescriptionAfterTheWindowList) {
    context.macInfo = toBytes(R"({"info":"e30=","key":"","sig":""})");
    greet();
    const auto messages = link->take();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].header.kind, K::windowList);
    EXPECT_EQ(messages[1].header.kind, K::macInfo);
    // The description is passed on byte for byte, not decoded and encoded again, which would break
    // a signature over it.
    EXPECT_EQ(messages[1].payload, context.macInfo);
}

TEST_F(HostSessionTest, TakesTheFilesAClientOffers) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("testhost-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "outgoing");
    // Only the outgoing folder exists at this point, so the receiving end has to create this one
    // itself.
    context.receivedFolder = (folder / "received").string();
    Bytes content(300'000);
    // Values wrap modulo 256, so byte 37 is 259 - 256 = 3, and pieces stored at a wrong place give
    // different content.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
    std::ofstream(folder / "outgoing" / "notes.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));

    greet();
    const auto ready = ofKind(link->take(), K::toviFile);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ToviFileChannelPacket::decode(ready[0].payload)->kind, ToviFilePacketKind::ready);

    // The client's end, answering the host's ready with its own.
    std::vector<ToviFileChannelPacket> outgoing;
    ToviFileChannel client("Test Mac", true, true, true, false,
                           [&](const ToviFileChannelPacket& p) { outgoing.push_back(p); });
    session->received(frame(K::toviFile, ToviFileChannelPacket::ready().encoded()));
    client.offer(folder / "outgoing" / "notes.bin");
    // Carries packets both ways until neither end has anything left. The limit of 1000 rounds ends
    // an exchange that does not settle, and the checks below then fail.
    for (int round = 0; round < 1000 && (!outgoing.empty() || !link->messages.empty()); ++round) {
        // Empties the list before delivery, because the client's replies go into the same list.
        for (const auto& packet : std::exchange(outgoing, {})) session->received(frame(K::toviFile, packet.encoded()));
        for (const auto& m : ofKind(link->take(), K::toviFile))
            client.receive(*ToviFileChannelPacket::decode(m.payload));
    }
    EXPECT_EQ(client.state().phase, ToviFileChannel::Phase::idle);
    std::ifstream in(folder / "received" / "notes.bin", std::ios::binary);
    const Bytes received((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(received, content);
    std::filesystem::remove_all(folder);
}

TEST_F(HostSessionTest, NoPictureIsSentWhileTheLinkIsBackedUp) {
    greet();
    // Set straight after the greeting, so the session falls behind before its stream has settled.
    link->queued = HostSession::maxQueuedBytes + 1;
    advance(0.5);
    EXPECT_TRUE(ofKind(link->take(), K::frame).empty());
    link->queued = 0;
    advance(0.25); // the shared stream makes a key frame for it within a picture
    const auto messages = link->take();
    const auto frames = ofKind(messages, K::frame);
    ASSERT_FALSE(frames.empty());
    // The skipped pictures never reached the client, so a frame that builds on them could not be
    // decoded; sending has to resume with a key frame.
    EXPECT_TRUE(frames[0].header.isKeyframe);
    EXPECT_EQ(pictureSizes(messages).size(), frames.size()) << "the stream stays decodable";
}

TEST_F(HostSessionTest, ScriptedMisbehaviour) {
    // Each case acts 1.05 s into the session; `unusual` holds what was sent around then apart
    // from pictures and pongs, `after` everything sent once it has acted.
    struct Case {
        const char* what;
        // Plain function pointers: these lambdas capture nothing, so the options, the link and the
        // messages are passed in.
        void (*set)(HostOptions&);
        void (*check)(const MemoryLink&, const std::vector<ReceivedMessage>& unusual,
                      const std::vector<ReceivedMessage>& after);
    };
    const Case cases[] = {
        {"silent", [](HostOptions& o) { o.silentAfter = 1.05; },
         [](const MemoryLink& l, const std::vector<ReceivedMessage>&, const std::vector<ReceivedMessage>& after) {
             EXPECT_TRUE(after.empty()) << "not even a pong";
             EXPECT_FALSE(l.finished || l.dropped) << "the connection stays open";
         }},
        {"drop", [](HostOptions& o) { o.dropAfter = 1.05; },
         [](const MemoryLink& l, const std::vector<ReceivedMessage>&, const std::vector<ReceivedMessage>& after) {
             EXPECT_TRUE(l.dropped);
             EXPECT_TRUE(after.empty());
         }},
        {"malformed", [](HostOptions& o) { o.malformedAfter = 1.05; },
         [](const MemoryLink&, const std::vector<ReceivedMessage>& unusual, const std::vector<ReceivedMessage>& after) {
             ASSERT_EQ(unusual.size(), 1u);
             EXPECT_EQ(unusual[0].header.kind, K::windowList);
             EXPECT_FALSE(Wire::decode<WindowList>(unusual[0].payload));
             // The bad message is meant to be survivable: the ping sent after it is still
             // answered.
             EXPECT_FALSE(ofKind(after, K::pong).empty()) << "the session goes on";
         }},
        {"oversized", [](HostOptions& o) { o.oversizedAfter = 1.05; },
         [](const MemoryLink&, const std::vector<ReceivedMessage>& unusual, const std::vector<ReceivedMessage>&) {
             ASSERT_EQ(unusual.size(), 1u);
             EXPECT_EQ(unusual[0].header.kind, K::windowList);
             // One byte above the limit for a host message of this kind, as its header states it.
             EXPECT_EQ(unusual[0].header.payloadLength, StreamMessage::maxOtherHostPayload + 1);
         }},
    };
    // Put back after each case, so one case's misbehaviour does not run on into the next.
    const HostOptions base = context.options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(context.options);
        link = std::make_shared<MemoryLink>();
        greet();
        advance(0.95);
        EXPECT_FALSE(ofKind(link->take(), K::frame).empty()) << "streams normally before";
        // Moves from 0.95 s to 1.10 s, past the moment at 1.05 s. The take before it removed the
        // greeting, so the window list sent there cannot be mistaken for an unusual message.
        advance(0.15);
        auto around = link->take();
        // Sent after the case has acted, so the answer, or its absence, tells whether the session
        // is still alive.
        session->received(frame(K::ping, Bytes(8, 2)));
        advance(0.5);
        const auto after = link->take();
        around.insert(around.end(), after.begin(), after.end());
        std::vector<ReceivedMessage> unusual;
        for (const auto& m : around) {
            if (m.header.kind != K::frame && m.header.kind != K::pong) unusual.push_back(m);
        }
        // An ASSERT that fails inside a check leaves only that check, so the remaining cases still
        // run.
        c.check(*link, unusual, after);
        session->closed();
        context.options = base;
    }
}

} // namespace
} // namespace tovi::testhost
