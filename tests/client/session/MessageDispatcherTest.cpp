// The dispatcher over every kind the host sends: what each accepts, where it goes and under which
// connection guard, and that wrong lengths, out-of-range states and undecodable payloads vanish.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <bit>
#include <map>

#include "session/MessageDispatcher.h"
#include "session/SessionLink.h"
#include "support/FakeConnection.h"
#include "tovi/core/BigEndian.h"
#include "tovi/core/Wire.h"
#include "tovi/session/ImageBlob.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
using Guard = MessageDispatcher::Guard;

// Paints one solid red picture and lets Qt write it through a QBuffer into data, so the format
// name alone decides what kind of bytes come back. The result is a copy, free of the buffer that
// filled it.
Bytes encoded(const char* format, QSize size = QSize(2, 2)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}
Bytes png() { return encoded("PNG"); }

// Turns each call into one line of text in a single vector, so a test can compare the kinds of
// call, their sizes and their order across all of them with one expectation.
struct RecordingSink final : VideoSink {
    std::vector<std::string> calls;
    void apply(const ParameterSets&, bool motion) override { calls.push_back(motion ? "apply motion" : "apply"); }
    void enqueue(ByteView data, bool key, bool motion) override {
        // Flags are appended only when set: ten bytes of a key frame read "enqueue 10 key", five
        // bytes of motion read "enqueue 5 motion", and a plain frame has the size alone.
        calls.push_back(std::string("enqueue ") + std::to_string(data.size()) + (key ? " key" : "") + (motion ? " motion" : ""));
    }
    void enqueueColor(ByteView data) override { calls.push_back("color " + std::to_string(data.size())); }
    void clear() override { calls.push_back("clear"); }
    void setExpectsHDR(bool on) override { calls.push_back(on ? "hdr on" : "hdr off"); }
    // The callback is dropped, so a keyframe request cannot show up in calls.
    void setKeyframeRequest(std::function<void()>) override {}
};

// Every follow-up and feature call, as one line.
struct Recorder final : SessionFollowUps, HostStateFeature, SettingsFeature, MenuFeature, SideChannelFeature, PointerFeature {
    // One list serves all the interfaces, so the order between a follow-up and a feature call can
    // be checked too, as in "colorState 0" followed by "requestColorBase".
    std::vector<std::string> events;
    // The name is recorded, not just the fact of a list, because the merging test has to tell
    // which of several waiting lists was shown.
    void windowList(const WindowList& l) override { events.push_back("windowList " + l.macName); }
    void colorState(std::uint8_t s) override { events.push_back("colorState " + std::to_string(s)); }
    void motionColor(std::uint8_t s) override { events.push_back("motionColor " + std::to_string(s)); }
    void hdrState(std::uint8_t s) override { events.push_back("hdrState " + std::to_string(s)); }
    void requestColorBase() override { events.push_back("requestColorBase"); }
    void inputState(bool on) override { events.push_back(on ? "inputState 1" : "inputState 0"); }
    // A goodbye that does not decode still arrives, with an empty reason, and then reads "goodbye
    // " with the trailing space.
    void goodbye(const Goodbye& g) override { events.push_back("goodbye " + g.reason); }
    // The argument is left out of the line; the round trips are checked through takeRttSamples
    // instead.
    void pongArrived(double) override { events.push_back("pong"); }
    void thumbnail(std::uint32_t id, const QImage&) override { events.push_back("thumbnail " + std::to_string(id)); }
    void appIcon(const std::string& id, const QImage&) override { events.push_back("appIcon " + id); }
    void appList(const std::vector<AppInfo>&) override { events.push_back("appList"); }
    void cursorShape(const QImage&, const CursorShape&) override { events.push_back("cursorShape"); }
    void macInfo(const SignedMacInfo&, const std::optional<Bytes>&) override { events.push_back("macInfo"); }
    void displayOverview() override { events.push_back("displayOverview"); }
    void displayPreview(std::uint32_t id, const std::optional<QImage>& image) override {
        // The suffix separates a preview that brought a picture from one that carried only its
        // display id.
        events.push_back("displayPreview " + std::to_string(id) + (image ? " image" : ""));
    }
    void virtualScreens(const ToviVirtualScreens&) override { events.push_back("virtualScreens"); }
    void resolution(const std::optional<ToviResolutionOptions>& o) override {
        events.push_back(o ? "resolution options" : "resolution none");
    }
    void hostAction(const ToviHostActionResponse&) override { events.push_back("hostAction"); }
    void hostMute(std::uint8_t s) override { events.push_back("hostMute " + std::to_string(s)); }
    void micState(const ToviMicState&) override { events.push_back("micState"); }
    void privacyScreen(bool on) override { events.push_back(on ? "privacy 1" : "privacy 0"); }
    void pencil() override { events.push_back("pencil"); }
    void receiveSettings(const HostSettingsState&) override { events.push_back("settings"); }
    void receiveMenus(const MacMenu&) override { events.push_back("menus"); }
    void filePacket(const ToviFileChannelPacket::Incoming&) override { events.push_back("file"); }
    void audioState(const StreamHeader&, const Bytes&) override { events.push_back("audioState"); }
    void audioPCM(const StreamHeader&, const Bytes&) override { events.push_back("audioPCM"); }
    void annotations(const ToviAnnotationPacket&) override { events.push_back("annotations"); }
    void clipboard(const Bytes&) override { events.push_back("clipboard"); }
    void clipboardImage(const Bytes&) override { events.push_back("clipboardImage"); }
    void clipboardReceipt(const Bytes&) override { events.push_back("clipboardReceipt"); }
    void fileBrowser(const std::optional<ToviFileBrowserResponse>& r) override {
        // "none" stands for an empty payload and for one that does not decode; the table below
        // expects the same line for both.
        events.push_back(r ? "fileBrowser response" : "fileBrowser none");
    }
    void receivePointer(const Bytes&) override { events.push_back("pointer"); }
};

// Runs the dispatcher without threads. Work meant for the main thread is caught by the posting
// function given to the constructor and stays in work until a test runs it, while whatever the
// dispatcher does directly has already happened when its handle returns.
struct DispatcherTest : ::testing::Test {
    ManualScheduler network;
    // The dispatcher's clock lambda reads this field on each call. Pong round trips are measured
    // against it, so a pong sent at 49.9 took 0.1 seconds.
    double media = 50;
    SessionLink link{[] { return 0.0; }};
    // This clock stands still at 1000 seconds, which makes picture ages exact: a header stamped
    // 999.5 is 500 milliseconds old.
    VideoPath video{[] { return 1000.0; }};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<testing::FakeConnection> connection = std::make_shared<testing::FakeConnection>();
    std::vector<Guard> guards;
    // Unlike work, this is not emptied by handle, so it gathers everything posted since the test
    // began or last cleared it.
    std::vector<std::pair<Guard, ConnectionRef>> posted;
    std::vector<std::function<void()>> work;
    // Declared last and so destroyed first, while the link, video path and recorder passed to its
    // constructor still exist. Keep it below them.
    std::unique_ptr<MessageDispatcher> dispatcher;

    void SetUp() override {
        // The same recorder fills all five of these feature slots and is also passed as the
        // follow-ups below, which is what puts every call into one list.
        SessionFeatures features{recorder, recorder, recorder, recorder, recorder, std::make_shared<PathFeature>()};
        dispatcher = std::make_unique<MessageDispatcher>(
            link, video, features, *recorder,
            [this](Guard guard, ConnectionRef c, std::function<void()> w) {
                // The guard is recorded, not applied: the work runs in these tests whatever the
                // guard says. They check which guard was chosen and for which connection, not what
                // a guard does.
                posted.emplace_back(guard, std::move(c));
                work.push_back(std::move(w));
            },
            MessageDispatcher::Clocks{[this] { return media; }, [] { return 7.0; }});
        // Makes this the connection that guarded work must be posted for; the table test compares
        // each posted reference with it.
        link.setCurrent(connection);
        // Installing the sink causes no call by itself, as the test of dropped payloads relies on
        // when it expects calls to be empty. The "hdr off" line appears with the first thing that
        // is delivered.
        video.setSink(sink);
    }
    // Delivers one message and then runs whatever it posted, as if the main thread took each
    // message before the next came. Tests that need a backlog, or another timestamp, call the
    // dispatcher themselves.
    void handle(K kind, Bytes payload, bool key = false) {
        dispatcher->handle(StreamHeader{kind, 999.5, key, static_cast<std::int64_t>(payload.size())}, std::move(payload));
        for (auto& w : work) w();
        // Without this the next call would run the same work again and record its events twice.
        work.clear();
    }
};

template <typename T>
Bytes json(const T& record) {
    return Wire::encode(record);
}

TEST_F(DispatcherTest, EveryHostKindReachesItsFollowUpUnderItsGuard) {
    ToviVirtualScreens screens;
    // Three slots are accepted even when some are empty; the test of dropped payloads sends the
    // same record with two slots and expects nothing.
    screens.ids = {std::nullopt, 5u, std::nullopt};
    WindowList list;
    list.macName = "Studio";
    Goodbye goodbye;
    goodbye.reason = "quit";
    const Bytes image = png();
    // Holds id 9 followed by a picture. The case before it in the table sends only the four id
    // bytes 0, 0, 0, 9, so both name display 9 and only this one ends in " image".
    Bytes preview = ImageBlob::encodeDisplayPreview(9, image);
    struct Case {
        K kind;
        Bytes payload;
        std::string event;
        Guard guard;
    };
    // Some rows sit on a boundary. The value 2 is accepted for colour, motion colour, HDR and
    // mute, whereas input state and privacy screen take 0 or 1. An undecodable goodbye is still a
    // goodbye. A pong of exactly 16 bytes is a clipboard receipt and not a round trip, which is
    // why the pong test uses sizes 8, 17 and 9.
    const std::vector<Case> cases = {
        {K::windowList, json(list), "windowList Studio", Guard::sameOrNone},
        {K::thumbnail, ImageBlob::encodeThumbnail(4, encoded("JPEG")), "thumbnail 4", Guard::sameConnection},
        {K::appIcon, ImageBlob::encodeIcon("app.x", image), "appIcon app.x", Guard::sameConnection},
        {K::appList, Bytes{'[', ']'}, "appList", Guard::sameOrNone},
        {K::cursorShape, CursorShapeBlob::encode(1, 1, 2, 2, image), "cursorShape", Guard::unguarded},
        {K::hostSettings, json(HostSettingsState{}), "settings", Guard::sameOrNone},
        {K::macInfo, json(SignedMacInfo{}), "macInfo", Guard::sameOrNone},
        {K::goodbye, json(goodbye), "goodbye quit", Guard::sameOrNone},
        {K::goodbye, toBytes("not json"), "goodbye ", Guard::sameOrNone},
        {K::macMenu, json(MacMenu{}), "menus", Guard::sameOrNone},
        {K::clipboard, toBytes("anything"), "clipboard", Guard::sameOrNone},
        {K::toviFile, ToviFileChannelPacket::ready().encoded(), "file", Guard::sameConnection},
        {K::toviAudioState, Bytes{1}, "audioState", Guard::sameConnection},
        {K::toviAudioPCM, Bytes{1, 2, 3, 4}, "audioPCM", Guard::sameConnection},
        {K::toviInputState, Bytes{0}, "inputState 0", Guard::sameConnection},
        {K::toviColorState, Bytes{2}, "colorState 2", Guard::sameConnection},
        {K::toviMotionColor, Bytes{2}, "motionColor 2", Guard::sameConnection},
        {K::toviHDRState, Bytes{2}, "hdrState 2", Guard::sameConnection},
        {K::toviDisplayOverview, Bytes{}, "displayOverview", Guard::sameConnection},
        {K::toviDisplayPreview, Bytes{0, 0, 0, 9}, "displayPreview 9", Guard::sameConnection},
        {K::toviDisplayPreview, preview, "displayPreview 9 image", Guard::sameConnection},
        {K::toviVirtualScreens, json(screens), "virtualScreens", Guard::sameConnection},
        {K::toviAnnotations, json(ToviAnnotationPacket{}), "annotations", Guard::sameConnection},
        {K::toviResolution, Bytes{}, "resolution none", Guard::sameConnection},
        {K::toviResolution, json(ToviResolutionOptions{}), "resolution options", Guard::sameConnection},
        {K::toviClipboardImage, Bytes{1}, "clipboardImage", Guard::sameConnection},
        {K::toviPrivacyScreen, Bytes{1}, "privacy 1", Guard::sameConnection},
        {K::toviPencil, Bytes{}, "pencil", Guard::sameConnection},
        {K::toviHostAction, json(ToviHostActionResponse{}), "hostAction", Guard::sameConnection},
        {K::toviHostMute, Bytes{2}, "hostMute 2", Guard::sameConnection},
        {K::toviFileBrowser, Bytes{}, "fileBrowser none", Guard::sameConnection},
        {K::toviFileBrowser, toBytes("{"), "fileBrowser none", Guard::sameConnection},
        {K::toviMicState, json(ToviMicState{}), "micState", Guard::sameConnection},
        {K::pong, Bytes(16, 1), "clipboardReceipt", Guard::unguarded},
    };
    for (const auto& c : cases) {
        recorder->events.clear();
        // Both records are emptied for each case, so the counts of one below show that a message
        // causes a single event through a single post.
        posted.clear();
        handle(c.kind, c.payload);
        // This must stop the test on failure, because the next line reads element 0.
        ASSERT_EQ(recorder->events.size(), 1u) << name(c.kind);
        EXPECT_EQ(recorder->events[0], c.event) << name(c.kind);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].first, c.guard) << name(c.kind);
        // An unguarded post, here the cursor shape and the clipboard receipt, makes no promise
        // about the connection it names, so only the guarded ones are compared.
        if (c.guard != Guard::unguarded) {
            EXPECT_EQ(posted[0].second, connection) << name(c.kind);
        }
    }
    recorder->events.clear();
    handle(K::macPointer, Bytes{1});
    EXPECT_EQ(recorder->events, std::vector<std::string>{"pointer"}); // at once, on the network queue
    EXPECT_TRUE(work.empty());
}

// Each payload is a near miss of something accepted elsewhere in these tests, so a check that
// became looser would show up as an event, a post or a sink call.
TEST_F(DispatcherTest, WrongLengthsRangesAndUndecodablePayloadsAreDropped) {
    ToviVirtualScreens two;
    two.ids = {1u, 2u};
    // The misses are of several sorts: a state one above its range (input 2, colour 3), a one-byte
    // state sent with none or two bytes, a body where an empty payload is required, an id cut to
    // three bytes, annotations one byte over the limit, a pong of seven bytes where eight are
    // needed, and JSON that is broken or of the wrong shape.
    const std::vector<std::pair<K, Bytes>> dropped = {
        {K::toviInputState, Bytes{2}},    {K::toviPrivacyScreen, Bytes{2}}, {K::toviColorState, Bytes{3}},
        {K::toviHDRState, Bytes{}},       {K::toviHostMute, Bytes{1, 1}},   {K::toviMotionColor, Bytes{0, 0}},
        {K::toviPencil, Bytes{0}},        {K::toviDisplayOverview, Bytes{0}}, {K::toviDisplayPreview, Bytes{0, 0, 9}},
        {K::toviVirtualScreens, json(two)}, {K::toviAnnotations, Bytes(2'097'153, ' ')},
        {K::toviResolution, toBytes("[]")}, {K::windowList, toBytes("{}")}, {K::thumbnail, Bytes{0, 0, 0, 1, 9}},
        {K::appIcon, Bytes{0}},           {K::cursorShape, Bytes(16, 0)}, {K::pong, Bytes(7, 0)},
        {K::hostSettings, toBytes("null")}, {K::macMenu, toBytes("[")}, {K::toviFile, toBytes("{}")},
        {K::toviMicState, toBytes("{}")}, {K::parameterSets, Bytes{4, 1, 0, 9}},
    };
    for (const auto& [kind, payload] : dropped) handle(kind, payload);
    // Kinds only the device sends, and unknown bytes, change nothing either.
    for (auto kind : {K::selectSource, K::hello, K::ping, K::input, K::tick, K::pairResult, K::toviColorReceipt,
                      K::toviMicPCM, K::unknown})
        handle(kind, Bytes{1});
    EXPECT_EQ(recorder->events, std::vector<std::string>{});
    // Stronger than the empty event list: no work was handed over at all, so a payload is judged
    // inside the dispatcher's handle, before the main thread is involved.
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(sink->calls.empty());
}

// Host pictures in a format their kind does not use, or declaring more than it needs, are never
// decoded: a 1 x 1 GIF icon (GIF headers may declare one size and decode another), a JPEG icon, a
// PNG thumbnail, a 2000 x 2000 icon and cursor.
TEST_F(DispatcherTest, HostPicturesOfOtherFormatsOrSizesAreDropped) {
    // Spelled out as bytes because Qt reads GIF but does not write it, so encoded() cannot produce
    // one.
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff,
                    0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b};
    // A single colour compresses very well, so this picture is large in its declared width and
    // height while its byte count stays modest.
    const Bytes large = encoded("PNG", QSize(2000, 2000));
    const std::vector<std::pair<K, Bytes>> dropped = {
        {K::appIcon, ImageBlob::encodeIcon("app.gif", gif)},
        {K::appIcon, ImageBlob::encodeIcon("app.jpeg", encoded("JPEG"))},
        {K::thumbnail, ImageBlob::encodeThumbnail(4, png())},
        {K::appIcon, ImageBlob::encodeIcon("app.large", large)},
        {K::cursorShape, CursorShapeBlob::encode(1, 1, 2, 2, large)},
    };
    for (const auto& [kind, payload] : dropped) handle(kind, payload);
    EXPECT_EQ(recorder->events, std::vector<std::string>{});
    // The control for the drops above: the same wrapping with a PNG of 1024 x 1024 gets through,
    // so the large icon was refused for its size and not for how it was packed.
    handle(K::appIcon, ImageBlob::encodeIcon("app.png", encoded("PNG", QSize(1024, 1024))));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"appIcon app.png"}) << "the largest icon still decodes";
}

// Window lists and menu bars that come faster than the main thread takes them are shown as the
// newest, once; answers to fetches are never merged.
TEST_F(DispatcherTest, ListsAndMenuBarsFasterThanTheMainThreadShowTheNewest) {
    // Does what the fixture's handle does except for running the work, so messages pile up as they
    // would behind a busy main thread.
    const auto arrive = [this](K kind, Bytes payload) {
        dispatcher->handle(StreamHeader{kind, 999.5, false, static_cast<std::int64_t>(payload.size())}, std::move(payload));
    };
    // Only the first list posts a job. The later two replace what that job will show, so running
    // it gives "Three".
    for (const char* name : {"One", "Two", "Three"}) {
        WindowList list;
        list.macName = name;
        arrive(K::windowList, json(list));
    }
    for (int version = 1; version <= 3; ++version)
        arrive(K::macMenu, toBytes(R"({"version":)" + std::to_string(version) + R"(,"menus":[]})"));
    // The "answering" field makes this a reply to a fetch although the kind is the same, so it
    // gets a job of its own and leaves the waiting menu bar alone.
    arrive(K::macMenu, toBytes(R"({"version":3,"answering":5,"items":[]})"));
    arrive(K::macMenu, toBytes(R"({"version":4,"menus":[]})"));
    // Eight messages have arrived by now: three lists, four menu bars and one answer. They
    // collapse to 1 + 1 + 1 jobs.
    EXPECT_EQ(work.size(), 3u) << "one list, one menu bar (the newest, 4), the answer";
    for (auto& w : work) w();
    work.clear();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"windowList Three", "menus", "menus"}))
        << "version 4 took the waiting bar's place, ahead of the answer";
}

TEST_F(DispatcherTest, AnnotationsAtTheLimitAreDecoded) {
    auto packet = json(ToviAnnotationPacket{});
    // JSON allows trailing spaces, so the padding brings the payload to exactly 2,097,152 bytes
    // without changing its meaning. One byte more is dropped, as the earlier test shows.
    packet.insert(packet.end(), 2'097'152 - packet.size(), ' ');
    handle(K::toviAnnotations, packet);
    EXPECT_EQ(recorder->events, std::vector<std::string>{"annotations"});
}

TEST_F(DispatcherTest, PicturesGoStraightToTheSinkWithTheirBookkeeping) {
    ParameterSets sets{4, {Bytes{1, 2}, Bytes{3}}};
    // The same bytes go out under both kinds, so only the kind can account for "apply motion"
    // against "apply".
    handle(K::toviMotionSets, sets.encoded());
    handle(K::parameterSets, sets.encoded());
    // The flag follows the most recent sets; the ordinary ones came second.
    EXPECT_FALSE(video.lastSetsAreMotion());
    handle(K::frame, Bytes(10, 0), true);
    handle(K::toviMotionFrame, Bytes(5, 0));
    // This kind has two effects: the sink is told here, and an hdrState event is posted for the
    // main thread as well, as the table test checks.
    handle(K::toviHDRState, Bytes{1});
    // A newly installed sink is told the HDR expectation before anything else.
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"hdr off", "apply motion", "apply", "enqueue 10 key",
                                                     "enqueue 5 motion", "hdr on"}));
    // Motion frames count like ordinary ones and parameter sets do not: two frames, 10 + 5 = 15
    // bytes, each (1000 - 999.5) x 1000 = 500 milliseconds old.
    const auto book = video.takeBookkeeping();
    EXPECT_EQ(book.frameCounter, 2);
    EXPECT_EQ(book.videoByteCount, 15);
    EXPECT_EQ(book.frameAgeSamples, (std::vector<double>{500, 500}));
}

// The tear-down clears the display on the main thread; what the ended session still had on its
// way never lands after the clear, and the next session starts from nothing of the last.
TEST_F(DispatcherTest, AfterTheDisplayIsClearedNothingOfTheEndedSessionReachesIt) {
    ParameterSets sets{4, {Bytes{1, 2}, Bytes{3}}};
    handle(K::parameterSets, sets.encoded());
    // Forgets the lines from before the tear-down, so that "clear" must be the first and only
    // entry further down.
    sink->calls.clear();
    video.clearDisplay();
    // A frame, parameter sets and a colour base arrive late. All three have to be held back, since
    // any one of them would put something of the old session on the cleared display.
    handle(K::frame, Bytes(10, 0), true);
    handle(K::parameterSets, sets.encoded());
    handle(K::toviColorFrame, Bytes(20, 0));
    EXPECT_EQ(sink->calls, std::vector<std::string>{"clear"});
    video.reset(); // the network queue's half of the tear-down
    EXPECT_FALSE(video.lastParameterSets());

    // Opens the way to the sink again. The frame that follows arrives with no "apply" before it,
    // so the sets of the ended session are not replayed.
    video.sessionStarts();
    handle(K::frame, Bytes(10, 0), true);
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"clear", "enqueue 10 key"}));
}

TEST_F(DispatcherTest, PictureAgesAreClampedToADay) {
    handle(K::frame, Bytes(1, 0));
    // These two go to the dispatcher directly because handle always stamps 999.5. A stamp of 2000
    // against a clock of 1000 would give a negative age and is recorded as 0; the next is cut to
    // 24 x 3600 x 1000 = 86,400,000 milliseconds.
    dispatcher->handle(StreamHeader{K::frame, 2000, false, 1}, Bytes(1, 0));  // from the future
    dispatcher->handle(StreamHeader{K::frame, -1e9, false, 1}, Bytes(1, 0)); // older than a day
    EXPECT_EQ(video.takeBookkeeping().frameAgeSamples, (std::vector<double>{500, 0, 86'400'000}));
}

TEST_F(DispatcherTest, ColourDeltasWithoutABaseAskOnceUntilANewBaseOrState) {
    // The first delta finds no base and asks for one; the other nine find the request outstanding
    // and stay quiet, so a stream of deltas does not become a stream of requests.
    for (int i = 0; i < 10; ++i) handle(K::toviColorDelta, Bytes(40, 0));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"requestColorBase"});
    EXPECT_EQ(posted[0].first, Guard::sameConnection);
    recorder->events.clear();
    handle(K::toviColorState, Bytes{1}); // keeps the request outstanding
    handle(K::toviColorDelta, Bytes(40, 0));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"colorState 1"});
    recorder->events.clear();
    handle(K::toviColorState, Bytes{0}); // ends it
    handle(K::toviColorDelta, Bytes(40, 0));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"colorState 0", "requestColorBase"}));
    recorder->events.clear();
    handle(K::toviColorFrame, Bytes(20, 0)); // a base that does not parse still becomes the base
    EXPECT_FALSE(video.awaitingColorBase());
    // The stored base could not be parsed, so this delta has nothing to build on. As the arriving
    // base ended the earlier request, a new one goes out.
    handle(K::toviColorDelta, Bytes(40, 0));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"requestColorBase"});
    // The base itself was passed on to the sink, and the delta after it added no call.
    EXPECT_EQ(sink->calls.back(), "color 20");
}

TEST_F(DispatcherTest, PongsGiveRoundTripsFromTheirFirstEightBytes) {
    // Builds a pong whose first eight bytes are the bits of the sending time as a double, most
    // significant byte first, padded with zeros to the wanted size. The padding must not influence
    // the result.
    auto pong = [](double sent, std::size_t size) {
        Bytes payload;
        appendBigEndian(payload, std::bit_cast<std::uint64_t>(sent));
        payload.resize(size, 0);
        return payload;
    };
    handle(K::pong, pong(49.9, 8));
    handle(K::pong, pong(49.8, 17));
    handle(K::pong, pong(51.0, 9)); // in the future: no sample, but the pong still counts
    const auto samples = dispatcher->takeRttSamples();
    ASSERT_EQ(samples.size(), 2u);
    // Compared with a tolerance because 49.9 and 49.8 have no exact binary form, so 50 - 49.9 is
    // only very nearly 0.1.
    EXPECT_NEAR(samples[0], 100, 1e-6);
    EXPECT_NEAR(samples[1], 200, 1e-6);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"pong", "pong", "pong"}));
}

} // namespace
} // namespace tovi
