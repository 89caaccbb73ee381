// The session object on virtual time: the greeting, the timers of a dial, readiness by the first
// window list, the end texts, the gates and the published switches.

#include "support/ClientFixture.h"

#include <QBuffer>
#include <QImage>

#include <cmath>
#include <fstream>

#include "connect/FoundMac.h"
#include "session/SessionLink.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/session/Hello.h"
#include "tovi/session/ImageBlob.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/WindowList.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/TLSStatus.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
using testing::ClientFixture;

// Each case dials a StreamClient over a fake connection, plays the Mac by feeding it messages or
// connection states, and checks what was written, the status line and the published switches. Time
// is virtual: queued work and timers run when a case calls run or advance. A normal session goes
// through dial, ready and a first window list, and only that list makes it connected, so cases
// that need a live session repeat those steps in that order. An ended session cancels its
// connection, and the kind of ending decides the text and whether a reconnect record is kept.
WindowList list(const std::string& name = "Studio") {
    WindowList l;
    l.macName = name;
    l.windows = {WindowInfo{}};
    return l;
}

Viewport viewport(double width, double height) {
    Viewport v;
    v.width = width;
    v.height = height;
    return v;
}

using StreamClientTest = ClientFixture;

TEST_F(StreamClientTest, TheGreetingIsWrittenBeforeTheConnectionStarts) {
    client->setViewOnly(true); // no gate applies to the greeting
    auto connection = dial();
    // Nothing has reported the connection ready yet, so the greeting must already have been handed
    // over by the dial itself.
    ASSERT_FALSE(connection->written.empty());
    EXPECT_EQ(connection->writtenKinds().front(), K::hello);
    EXPECT_EQ(lastPayload(*connection, K::hello), Hello::payload());
    EXPECT_TRUE(connection->started);
    EXPECT_EQ(client->status().toStdString(), "Connecting to Studio\u2026");
    EXPECT_EQ(client->link().current(), connection);
}

TEST_F(StreamClientTest, TheFirstWindowListMarksTheSessionConnected) {
    auto connection = dial();
    ready(*connection);
    // A ready transport is not yet a session: the client stays unconnected until the window list
    // arrives.
    EXPECT_FALSE(client->connected());
    ASSERT_EQ(connection->receives.size(), 1u);
    EXPECT_EQ(connection->receives[0].minimum, 14u);
    host(*connection, K::windowList, Wire::encode(list()));
    EXPECT_TRUE(client->connected());
    EXPECT_EQ(client->status().toStdString(), "Connected to Studio");
    EXPECT_EQ(client->macName().toStdString(), "Studio");
    EXPECT_EQ(client->hostFrameRateCeiling(), 120);
    // The first list asks for the menus (token 1) and, nothing being shown, for the whole screen.
    const auto kinds = connection->writtenKinds();
    // The range starts at the second message because the first is the greeting.
    EXPECT_EQ(std::vector<K>(kinds.begin() + 1, kinds.end()), (std::vector<K>{K::fetchMenu, K::selectSource}));
    EXPECT_EQ(*Wire::decode<FetchMenu>(lastPayload(*connection, K::fetchMenu))->token, 1);
    EXPECT_EQ(*Wire::decode<StreamSource>(lastPayload(*connection, K::selectSource)), StreamSource::desktop());
    // A second list within 10 s sends neither again.
    host(*connection, K::windowList, Wire::encode(list()));
    // The three are the greeting, the menu request and the source selection from the first list.
    EXPECT_EQ(connection->written.size(), 3u);
    // No first-list deadline is left to end the session.
    advance(30);
    EXPECT_TRUE(client->connected());
}

TEST_F(StreamClientTest, AHostThatNeverAnswersGivesTheNoAnswerTextAfterTenSeconds) {
    auto connection = dial();
    // The steps bracket the deadline: still open at 9.9 s, ended at 10.1 s.
    advance(9.9);
    EXPECT_FALSE(connection->cancelled);
    advance(0.2);
    EXPECT_TRUE(connection->cancelled);
    EXPECT_EQ(client->status().toStdString(),
              "Studio didn\u2019t answer. Check that Velnor Tovi is open on it, then tap it again.");
    EXPECT_FALSE(client->link().current());
}

TEST_F(StreamClientTest, AReadyHostWithoutAWindowListEndsTooAfterTenSeconds) {
    auto connection = dial();
    // Becoming ready does not lift the ten-second deadline; only the first window list does.
    ready(*connection);
    advance(10.1);
    EXPECT_TRUE(connection->cancelled);
    EXPECT_FALSE(client->connected());
    EXPECT_FALSE(client->link().current());
}

TEST_F(StreamClientTest, TheFallbackIsDialledAfterTwoAndAHalfSecondsKeepingTheText) {
    // The endpoint passed here is the fallback, which is why it turns up as the second connection
    // made.
    auto cable = dial(net::Endpoint{"127.0.0.2", 7455});
    advance(2.6);
    ASSERT_EQ(factory->made.size(), 2u);
    // The fallback replaces the first attempt and does not race it: the first connection is
    // cancelled.
    EXPECT_TRUE(cable->cancelled);
    EXPECT_EQ(factory->made[1]->endpoint.host, "127.0.0.2");
    EXPECT_EQ(client->status().toStdString(), "Connecting to Studio\u2026");
    // The first dial's 10 s finds its connection replaced; the fallback's own runs from its dial.
    advance(7.5);
    EXPECT_FALSE(factory->made[1]->cancelled);
    advance(2.6);
    EXPECT_TRUE(factory->made[1]->cancelled);
}

TEST_F(StreamClientTest, WaitingNeverOverwritesTheLineOfAConnectedSession) {
    auto connection = dial();
    // Before the session is connected, a waiting report does change the line, and it leaves five
    // seconds to connect.
    connection->report(net::ConnectionState::waiting, NetworkError::posix(ECONNREFUSED));
    run();
    EXPECT_EQ(client->status().toStdString(), "Waiting for Studio\u2026");
    advance(5.1);
    EXPECT_TRUE(connection->cancelled); // not connected after 5 s

    auto second = dial();
    ready(*second);
    host(*second, K::windowList, Wire::encode(list()));
    // The same kind of report on a connected session changes neither the text nor the connection,
    // even once five seconds have passed.
    second->report(net::ConnectionState::waiting, NetworkError::posix(ENETUNREACH));
    run();
    EXPECT_EQ(client->status().toStdString(), "Connected to Studio");
    advance(5.1);
    EXPECT_FALSE(second->cancelled);
}

TEST_F(StreamClientTest, AWrongKeyEndsWithThePinningStatusAndTheWrongMacText) {
    auto connection = dial();
    connection->report(net::ConnectionState::failed, NetworkError::tls(TLSStatus::badCertificate));
    run();
    EXPECT_TRUE(connection->cancelled);
    EXPECT_EQ(client->status().toStdString(),
              "This isn\u2019t the Studio this computer paired with. If Velnor Tovi was set up again on it, forget "
              "it here and pair again.");
    // No record is kept, since an automatic reconnect would only meet the same wrong key again.
    EXPECT_FALSE(client->reconnectRecord());
}

// A Mac that answers with another key: the Mac's other listed rows are tried in turn, carrying
// what was tried; when none is left the saved Mac is marked as holding a new key.
TEST_F(StreamClientTest, AWrongKeyTriesTheMacsOtherRowsThenMarksANewKey) {
    // The saved fingerprint is the encoded form of the same 32 bytes that the dial below passes as
    // its trust.
    SavedMac mac;
    mac.macID = "MAC1";
    mac.name = "Studio";
    mac.fingerprint = Base64URL::encode(Bytes(32, 1));
    client->setSavedMacs({mac});
    // Both rows carry the saved Mac's macID, which makes the second one a candidate once the first
    // has answered with a wrong key.
    auto row = [](const std::string& name, const std::string& host) {
        FoundMac r;
        r.name = name;
        r.route = FoundMac::Route::network;
        r.endpoint = net::Endpoint{host, 7455};
        r.macID = "MAC1";
        return r;
    };
    client->setMacs({row("Studio", "127.0.0.2"), row("Studio Wired", "127.0.0.3")});
    // The row id names the first listed row. It is carried through the re-dial as already tried,
    // so the search cannot return to it.
    ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.2", 7455}, "Studio", false, std::string("MAC1"), std::nullopt,
                                DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), HomeRow{"network:Studio", true, {}, true}));
    run();
    factory->made.back()->report(net::ConnectionState::failed, NetworkError::tls(TLSStatus::badCertificate));
    run();
    // The re-dial follows at once, without any virtual time passing, and goes to the row not tried
    // yet.
    ASSERT_EQ(factory->made.size(), 2u);
    EXPECT_EQ(factory->made.back()->endpoint.host, "127.0.0.3");
    ASSERT_TRUE(client->session() && client->session()->row);
    EXPECT_EQ(client->session()->row->tried, std::vector<std::string>{"network:Studio"});
    // One wrong answer is not enough to mark the saved Mac while another of its rows is still
    // untested.
    EXPECT_FALSE(client->savedMacs()[0].newKey.value_or(false));

    factory->made.back()->report(net::ConnectionState::failed, NetworkError::tls(TLSStatus::badCertificate));
    run();
    // With both rows tried no third dial is made; the saved Mac is marked and the text offers
    // pairing again.
    EXPECT_EQ(factory->made.size(), 2u);
    EXPECT_EQ(client->status().toStdString(), "Studio has a new key since this computer paired. Tap it to pair again.");
    EXPECT_TRUE(client->savedMacs()[0].newKey.value_or(false));
    EXPECT_FALSE(client->reconnectRecord());
}

// An automatic dial of a row matched to the saved Mac by name only, answered with another key:
// that row is set aside, so the re-dial does not reach the same wrong machine again.
TEST_F(StreamClientTest, AWrongKeyOnARowMatchedByNameSetsTheRowAside) {
    SavedMac mac;
    mac.macID = "MAC1";
    mac.name = "Studio";
    mac.fingerprint = Base64URL::encode(Bytes(32, 1));
    client->setSavedMacs({mac});
    FoundMac byName;
    byName.name = "Studio";
    byName.route = FoundMac::Route::network;
    byName.endpoint = net::Endpoint{"127.0.0.2", 7455};
    // The row has savedByName and no macID, so the name is all that ties it to the saved Mac. A
    // wrong key here may simply mean another machine with the same name.
    byName.savedByName = "MAC1";
    client->setMacs({byName});
    ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.2", 7455}, "Studio", false, std::string("MAC1"), std::nullopt,
                                DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), HomeRow{"network:Studio", false, {}, false},
                                std::string("Studio"), DialReason::automatic));
    run();
    factory->made.back()->report(net::ConnectionState::failed, NetworkError::tls(TLSStatus::badCertificate));
    run();
    EXPECT_TRUE(client->pinRefusedRows().contains("network:Studio"));
    // Long enough for several retries; without the row set aside, they would find it listed and
    // dial it again.
    advance(25); // the retry chain's re-dials
    EXPECT_EQ(factory->made.size(), 1u) << "the wrong-key machine is not dialled again";
    // The saved Mac keeps its key, because a machine matched by name alone proves nothing about
    // it.
    EXPECT_FALSE(client->savedMacs()[0].newKey.value_or(false));
}

TEST_F(StreamClientTest, AGoodbyeQuitEndsWithItsTextAndKeepsAReconnectRecord) {
    auto connection = dial();
    ready(*connection);
    host(*connection, K::windowList, Wire::encode(list()));
    Goodbye goodbye;
    goodbye.reason = "quit";
    // The goodbye is fed before the close so that its reason, and not the bare loss of the
    // connection, decides the end text.
    host(*connection, K::goodbye, Wire::encode(goodbye));
    connection->feed({}, true); // the host closes after its goodbye
    run();
    EXPECT_FALSE(client->connected());
    EXPECT_EQ(client->status().toStdString(), "Studio quit Velnor Tovi. This computer reconnects when it\u2019s back.");
    ASSERT_TRUE(client->reconnectRecord());
    // The record remembers that the Mac quit, which goes with the promise to reconnect in the
    // status line.
    EXPECT_TRUE(client->reconnectRecord()->afterQuit);
}

TEST_F(StreamClientTest, TheEndLineNamesASavedMacAsItsRowShowsIt) {
    SavedMac mac;
    mac.macID = "MAC1";
    mac.name = "Studio";
    // The nickname differs from the name the Mac sends in its window list, so the end line shows
    // which of the two wins.
    mac.nickname = "Office";
    mac.fingerprint = Base64URL::encode(Bytes(32, 1));
    client->setSavedMacs({mac});
    ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.1", 7455}, "Office", false, std::string("MAC1"), std::nullopt,
                                DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), HomeRow{"address", true, {}, true}));
    run();
    auto connection = factory->made.back();
    ready(*connection);
    // The list reports Studio, yet the end line below must still say Office.
    host(*connection, K::windowList, Wire::encode(list("Studio")));
    Goodbye goodbye;
    goodbye.reason = "quit";
    host(*connection, K::goodbye, Wire::encode(goodbye));
    connection->feed({}, true);
    run();
    EXPECT_EQ(client->status().toStdString(), "Office quit Velnor Tovi. This computer reconnects when it\u2019s back.");
}

TEST_F(StreamClientTest, GatesDropWhatViewOnlyAndTheHostForbid) {
    auto connection = dial();
    ready(*connection);
    host(*connection, K::windowList, Wire::encode(list()));
    // Taken after the greeting and the requests set off by the first list, so the later counts
    // cover only what this case sends.
    const auto before = connection->written.size();
    const InputEvent click{InputEvent::Pointer{PointerAction::leftDown, 0.5, 0.5}};
    client->setViewOnly(true);
    client->sendRecord(K::input, click);
    // View-only drops both the click and the settings change, while the viewport still passes.
    client->send(K::changeSettings, toBytes("{}"));
    client->sendViewport(viewport(1280, 720));
    EXPECT_EQ(connection->written.size(), before + 1); // only the viewport
    client->setViewOnly(false);
    // The single byte 0 is the host withdrawing remote input. This gate is separate from
    // view-only, which was switched off just before.
    host(*connection, K::toviInputState, Bytes{0});
    EXPECT_FALSE(client->hostAllowsRemoteInput());
    client->sendRecord(K::input, click);
    client->send(K::gesture, toBytes("{}"));
    client->send(K::toviPencil, toBytes("{}"));
    EXPECT_EQ(connection->writtenKinds().back(), K::toviPencil);
    // One message more than the viewport sent earlier: the click and the gesture are dropped, and
    // toviPencil passes this gate.
    EXPECT_EQ(connection->written.size(), before + 2);
}

TEST_F(StreamClientTest, AFilesOnlyDialCarriesOnlyFilesAndEndsOnAWindowList) {
    // The files reason at the end of the call is what limits this session; the trust and the
    // endpoint are of the ordinary kind.
    EXPECT_TRUE(client->connect(net::Endpoint{"10.0.0.7", 7455}, "Studio", false, std::nullopt, std::nullopt,
                                DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), HomeRow{"remote:x", false, {}, true}, std::nullopt,
                                DialReason::files));
    run();
    auto connection = factory->made.back();
    ready(*connection);
    client->send(K::viewport, {});
    client->send(K::toviFile, {'{', '}'});
    auto kinds = connection->writtenKinds();
    EXPECT_EQ(kinds, (std::vector<StreamMessageKind>{K::hello, K::toviFile})) << "the greeting, then files only";
    // The message that would connect a normal session ends this one.
    host(*connection, K::windowList, Wire::encode(WindowList{}));
    EXPECT_TRUE(connection->cancelled) << "a files-only session reads nothing but goodbyes and file packets";
    EXPECT_FALSE(client->connected());
}

TEST_F(StreamClientTest, ARecordThatCannotBeEncodedIsDroppedNotSentEmpty) {
    auto connection = dial();
    const auto before = connection->written.size();
    // NaN makes the encoding fail, and the whole message is then dropped, since an empty payload
    // would reach the host as a broken record.
    client->sendViewport(viewport(std::nan(""), 720));
    EXPECT_EQ(connection->written.size(), before);
}

TEST_F(StreamClientTest, ColourModesAskTheHostAndFollowItsAnswer) {
    auto connection = dial();
    ready(*connection);
    host(*connection, K::windowList, Wire::encode(list()));
    const auto before = connection->written.size();
    client->setFullColor(true); // not offered yet: nothing
    // Asking before the host has sent any colour state writes nothing, because support is not
    // known yet.
    EXPECT_EQ(connection->written.size(), before);
    // The byte 2 does two things: it shows that the host knows the mode, and it sets the text
    // saying that the host could not deliver it. The next request clears that text.
    host(*connection, K::toviColorState, Bytes{2});
    EXPECT_TRUE(client->supportsFullColor());
    EXPECT_EQ(client->colorError().toStdString(), "主機無法傳送 4:4:4，已切回 HEVC。");
    client->setFullColor(true);
    const auto kinds = connection->writtenKinds();
    // Only the last three messages are compared, and their order counts: the state request comes
    // after the delta and receipt messages.
    EXPECT_EQ(std::vector<K>(kinds.end() - 3, kinds.end()), (std::vector<K>{K::toviColorDelta, K::toviColorReceipt, K::toviColorState}));
    EXPECT_TRUE(client->colorError().isEmpty());
    host(*connection, K::toviColorState, Bytes{1});
    // Full colour and motion colour are now both on, so the failure below has to choose which to
    // give up.
    host(*connection, K::toviMotionColor, Bytes{1});
    client->colorFailed(); // motion first
    EXPECT_EQ(connection->writtenKinds().back(), K::toviMotionColor);
    // The payload 0 asks the host to switch motion colour off; the last message is not one about
    // full colour.
    EXPECT_EQ(lastPayload(*connection, K::toviMotionColor), Bytes{0});
    EXPECT_EQ(client->colorError().toStdString(), "此裝置無法顯示 4:4:4，已切回 HEVC。");
}

TEST_F(StreamClientTest, ZoomAndActualPixelsExcludeEachOther) {
    // Zoom is held between 1 and 4, so 6 becomes 4 and 0.5 becomes 1.
    client->setCanvasZoom(6);
    EXPECT_EQ(client->canvasZoom(), 4);
    client->setCanvasZoom(0.5);
    EXPECT_EQ(client->canvasZoom(), 1);
    // NaN compares false with every bound, so a plain clamp would let it through; the zoom has to
    // stay a usable number.
    client->setCanvasZoom(std::nan(""));
    EXPECT_EQ(client->canvasZoom(), 1);
    client->setActualPixels(true);
    // The later choice wins in both directions: zooming switches actual pixels off, and switching
    // actual pixels on returns the zoom from 2.5 to 1.
    client->setCanvasZoom(2);
    EXPECT_FALSE(client->actualPixels());
    client->setCanvasZoom(2.5);
    client->setActualPixels(true);
    EXPECT_EQ(client->canvasZoom(), 1);
}

TEST_F(StreamClientTest, PreferencesAreReadAndWrittenUnderTheirKeys) {
    EXPECT_TRUE(client->autoMuteHostWhenListening());
    client->setAutoMuteHostWhenListening(false);
    client->setShowsShortcutBar(true);
    // Builds a new client on the same settings file, so the values below can only have come from
    // what the first one stored.
    makeClient();
    EXPECT_FALSE(client->autoMuteHostWhenListening());
    EXPECT_TRUE(client->showsShortcutBar());
    // The client is released before the file is edited directly, and the next one reads the added
    // line when it is built.
    client.reset();
    std::ofstream(settingsFile, std::ios::app) << "VelnorTovi.relativePictureInput=true\n";
    makeClient();
    EXPECT_TRUE(client->relativePictureInput());
}

TEST_F(StreamClientTest, TheIconCacheIsBoundedClearedAtTearDownAndTakesNoLateEntries) {
    // A real one-pixel PNG, so that the icons can be decoded as images.
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const Bytes png(data.begin(), data.end());
    auto connection = dial();
    ready(*connection);
    host(*connection, K::windowList, Wire::encode(list()));
    // 300 different names exceed the limit, so the earliest entry has made way while the newest is
    // still there.
    for (int i = 0; i < 300; ++i) host(*connection, K::appIcon, ImageBlob::encodeIcon("app." + std::to_string(i), png));
    EXPECT_EQ(client->iconCount(), StreamClient::iconLimit);
    EXPECT_FALSE(client->icon("app.0"));
    EXPECT_TRUE(client->icon("app.299"));
    // An icon handled on the network queue whose follow-up runs after the session ended.
    auto bytes = StreamMessage{K::appIcon, 999.0, false, ImageBlob::encodeIcon("late", png)}.serialized();
    // Each feed returns the bytes not yet taken, and running the network queue in between lets the
    // client ask for more. The main queue is deliberately not run, so the icon's follow-up is
    // still waiting there when the session ends.
    while (!bytes.empty()) {
        bytes = connection->feed(std::move(bytes));
        network->runPending();
    }
    // The session ends first, and only then does run carry out the waiting follow-up, which must
    // not put the icon into the cleared cache.
    client->disconnectFromMac();
    run();
    EXPECT_EQ(client->iconCount(), 0u);
    EXPECT_FALSE(client->icon("late"));
}

TEST_F(StreamClientTest, ASinkInstalledMidStreamGetsTheLastParameterSetsFirst) {
    // Records the calls in order, since the order is what this case checks; the calls left empty
    // play no part in it.
    struct Sink final : VideoSink {
        std::vector<std::string> calls;
        void apply(const ParameterSets&, bool motion) override { calls.push_back(motion ? "sets motion" : "sets"); }
        void enqueue(ByteView, bool, bool) override { calls.push_back("picture"); }
        void enqueueColor(ByteView) override {}
        void clear() override {}
        void setExpectsHDR(bool on) override { calls.push_back(on ? "hdr" : "sdr"); }
        void setKeyframeRequest(std::function<void()>) override {}
    };
    auto connection = dial();
    ready(*connection);
    // The parameter sets arrive while no sink is installed, so the client has to keep them for
    // later.
    host(*connection, K::toviMotionSets, ParameterSets{4, {Bytes{1}}}.encoded());
    auto sink = std::make_shared<Sink>();
    client->setVideoSink(sink);
    host(*connection, K::toviMotionFrame, Bytes{0, 0, 0, 1, 9});
    // The frame brings no sets of its own. The sink therefore gets the dynamic range and the kept
    // sets on installation, before the first picture that needs them.
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"sdr", "sets motion", "picture"}));
}

// A lost key keeps every saved Mac: each is marked as no longer accepting this computer, so its
// row stays and offers pairing again. Only positive evidence that the key is gone marks them.
TEST(StartRemote, KeepsEverySavedMacAndMarksItForPairingOnlyWhenTheKeyIsPositivelyGone) {
    // Gives the same status to every key store call and leaves the handle untouched, so one status
    // stands for one state of the key.
    struct Answering final : KeyStore {
        std::int32_t status;
        explicit Answering(std::int32_t s) : status(s) {}
        std::int32_t call(Mode, KeyHandle*) override { return status; }
    };
    // Only not-found shows that the key is gone. The other failures mean that it could not be
    // looked up, and a success gives no reason to mark anything.
    for (const auto& [status, marks] : std::vector<std::pair<std::int32_t, bool>>{
             {ToviKeyStatusNotFound, true}, {ToviKeyStatusLocked, false}, {ToviKeyStatusNoKeyring, false},
             {ToviKeyStatusBusFailure, false}, {ToviKeyStatusNotAvailable, false}, {ToviKeyStatusSuccess, false}}) {
        SessionEnvironment environment;
        environment.main = std::make_shared<ManualScheduler>();
        environment.network = std::make_shared<ManualScheduler>();
        environment.connections = std::make_shared<testing::FakeFactory>();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<Answering>(status));
        // Reads as empty and discards writes, so no row of the table sees settings left by
        // another.
        environment.settingsFile = "/dev/null";
        StreamClient client(std::move(environment));
        SavedMac studio;
        studio.macID = "MAC1";
        studio.name = "Studio";
        studio.nickname = "Office";
        SavedMac mini;
        mini.macID = "MAC2";
        mini.name = "Mini";
        // Already marked from the start, so it must come through unchanged in every row and only
        // the first Mac can differ.
        mini.revoked = true;
        client.setSavedMacs({studio, mini});
        std::vector<std::vector<SavedMac>> stored;
        // Installed after the list is set, so what it collects comes from startRemote.
        client.setSavedMacsWriter([&](const std::vector<SavedMac>& list) { stored.push_back(list); });
        client.startRemote();
        auto expected = std::vector<SavedMac>{studio, mini};
        if (marks) expected[0].revoked = true;
        EXPECT_EQ(client.savedMacs(), expected) << status;
        // The marked list is stored, so the window's rows and every other window follow it.
        EXPECT_EQ(stored, marks ? std::vector<std::vector<SavedMac>>{expected} : std::vector<std::vector<SavedMac>>{})
            << status;
        // A second look finds nothing more to mark and stores nothing.
        client.startRemote();
        EXPECT_EQ(stored.size(), marks ? 1u : 0u) << status;
    }
}

TEST_F(StreamClientTest, LateStepsOfAReleasedObjectDoNothing) {
    auto connection = dial();
    ready(*connection);
    client.reset();
    // The test still holds the connection after the client is gone, so a late report can arrive
    // with no owner left to receive it.
    connection->report(net::ConnectionState::failed, NetworkError::posix(ECONNRESET));
    // Runs past the 2.5, 5 and 10 second timers of the dial. The case passes if none of them
    // touches the released client.
    advance(20);
    SUCCEED();
}

} // namespace
} // namespace tovi
