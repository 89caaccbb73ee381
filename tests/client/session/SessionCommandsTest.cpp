// Host state reports and the commands that steer the Mac: each command's gates and the exact
// message it sends.

#include <gtest/gtest.h>

#include "session/HostSound.h"
#include "session/SessionCommands.h"
#include "support/PortFixture.h"

namespace tovi {
namespace {

using testing::PortFixture;
using K = StreamMessageKind;

// Feeds host reports into HostState and checks which commands SessionCommands then sends through a
// port that records them. A report first shows that the host supports a feature and stores its
// values; a command then checks those values and the port's live state, and either sends one
// message or nothing. The tests change the port's state between calls to close one gate at a time.
// The options built here offer modes 1 and 2, with 1 current.
ToviResolutionOptions options(std::uint32_t display) {
    ToviResolutionOptions options;
    options.display = display;
    options.current = 1;
    ToviResolution one, two;
    one.id = 1;
    two.id = 2;
    options.choices = {one, two};
    return options;
}

// The port's functions capture this and read the members at each call, so a test can change
// desktop, active or displays after the commands were built. For the same reason a world must stay
// where it was made. host and commands come last because building their ports uses the members
// above.
struct CommandsWorld {
    PortFixture fixture;
    std::optional<std::uint32_t> desktop = 7;
    StreamSource active = StreamSource::desktop();
    std::vector<ToviDisplay> displays{{7, "Main"}};
    SessionPort port() {
        auto port = fixture.port();
        port.desktopDisplay = [this] { return desktop; };
        port.active = [this] { return active; };
        port.displays = [this] { return displays; };
        return port;
    }
    HostState host{port()};
    SessionCommands commands{port(), host};
};

// Kept apart from the test base so that the table test can make a fresh world for each row.
struct CommandsFixture : CommandsWorld, ::testing::Test {};

TEST_F(CommandsFixture, ChooseResolutionSendsOnlyWhenEveryGateHolds) {
    host.resolution(options(7));
    ASSERT_TRUE(host.values().resolutionOptions);
    struct Row {
        const char* name;
        std::function<void(CommandsWorld&)> change;
        std::int32_t id;
        bool sends;
    };
    // Each closed gate uses id 2, which the first row shows does send, so the changed gate alone
    // explains the silence. Id 3 is not among the choices 1 and 2, while the current mode 1 may
    // still be asked for.
    const Row rows[] = {
        {"all gates open", [](CommandsWorld&) {}, 2, true},
        {"the current mode", [](CommandsWorld&) {}, 1, true},
        {"not offered", [](CommandsWorld&) {}, 3, false},
        {"view only", [](CommandsWorld& f) { f.fixture.viewOnly = true; }, 2, false},
        {"host refuses input", [](CommandsWorld& f) { f.fixture.hostAllowsInput = false; }, 2, false},
        {"a window is shown", [](CommandsWorld& f) { f.active = StreamSource::window(3); }, 2, false},
        {"no desktop display", [](CommandsWorld& f) { f.desktop.reset(); }, 2, false},
        {"another display", [](CommandsWorld& f) { f.desktop = 8; }, 2, false},
        {"no options", [](CommandsWorld& f) { f.host.values().resolutionOptions.reset(); }, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CommandsWorld f;
        // The report comes before the row's change, so the options for display 7 are stored even
        // where the desktop then becomes 8 or goes away.
        f.host.resolution(options(7));
        row.change(f);
        f.commands.chooseResolution(row.id);
        auto sent = f.fixture.sentOf(K::toviResolution);
        ASSERT_EQ(sent.size(), row.sends ? 1u : 0u);
        if (row.sends) {
            // The text is compared exactly, key order included: id 2 gives current 1 and display 7
            // from the report, and wanted 2.
            EXPECT_EQ(sent[0].text(), "{\"set\":{\"current\":1,\"display\":7,\"wanted\":" + std::to_string(row.id) + "}}");
        }
    }
}

TEST_F(CommandsFixture, ResolutionListAndOptionsForOtherDisplays) {
    // No resolution report has arrived yet, so the host is not known to support the request.
    commands.requestResolutions();
    EXPECT_TRUE(fixture.sent.empty());
    host.resolution(options(9)); // for another display: only the support flag
    EXPECT_TRUE(host.values().supportsHostResolution);
    EXPECT_FALSE(host.values().resolutionOptions);
    host.resolution(options(7));
    // With a window shown, the request sends nothing and also drops the options stored for the
    // desktop.
    active = StreamSource::window(3);
    commands.requestResolutions();
    EXPECT_FALSE(host.values().resolutionOptions);
    EXPECT_TRUE(fixture.sent.empty());
    active = StreamSource::desktop();
    // The support flag outlived the dropped options, so the list can be asked for again.
    commands.requestResolutions();
    ASSERT_EQ(fixture.sent.size(), 1u);
    EXPECT_EQ(fixture.sent[0].text(), "{\"list\":{\"display\":7}}");
}

TEST_F(CommandsFixture, DisplayPreviewsAreWatchedOnceAndKeptOnlyForListedDisplays) {
    // Comes before the host has reported the overview, so it sends nothing and does not count as
    // watching: the next call still sends.
    commands.watchDisplays(true);
    EXPECT_TRUE(fixture.sent.empty());
    host.displayOverview();
    commands.watchDisplays(true);
    commands.watchDisplays(true);
    QImage picture(2, 2, QImage::Format_RGB32);
    host.displayPreview(7, picture);
    // The port lists only display 7 at this point, so the preview of 8 is not kept.
    host.displayPreview(8, picture);
    EXPECT_EQ(host.values().displayPreviews.size(), 1u);
    host.displayPreview(7, std::nullopt);
    EXPECT_TRUE(host.values().displayPreviews.empty());
    // A new window list names another display: the preview of the display it no longer lists goes.
    displays.push_back({8, "Side"});
    host.displayPreview(7, picture);
    host.displayPreview(8, picture);
    ASSERT_EQ(host.values().displayPreviews.size(), 2u);
    // The list passed in decides here, although the port's own list still names 7.
    host.displaysListed({8});
    EXPECT_EQ(host.values().displayPreviews.count(7), 0u);
    EXPECT_EQ(host.values().displayPreviews.count(8), 1u);
    host.displayPreview(7, picture);
    commands.watchDisplays(false);
    EXPECT_TRUE(host.values().displayPreviews.empty());
    // Three calls to start gave one message: the first came too early and the third repeated the
    // second. Stopping gave the other.
    auto sent = fixture.sentOf(K::toviDisplayOverview);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, Bytes{1});
    EXPECT_EQ(sent[1].payload, Bytes{0});
}

TEST_F(CommandsFixture, VirtualScreenChangesMustFitTheirSlot) {
    // Dropped because the host has not reported its slots yet.
    commands.changeVirtualScreen(ToviVirtualScreenChange::creation(0, 1440, 900));
    EXPECT_TRUE(fixture.sent.empty());
    // Slots 0 and 2 are empty and slot 1 holds screen 42, so the valid slots are 0 to 2 and both 3
    // and -1 fall outside.
    host.virtualScreens({{std::nullopt, 42u, std::nullopt}, std::nullopt});
    commands.changeVirtualScreen(ToviVirtualScreenChange::removal(0, 42)); // empty slot
    commands.changeVirtualScreen(ToviVirtualScreenChange::creation(1, 1440, 900)); // occupied
    commands.changeVirtualScreen(ToviVirtualScreenChange::removal(1, 41)); // wrong id
    commands.changeVirtualScreen(ToviVirtualScreenChange::creation(3, 1440, 900));
    commands.changeVirtualScreen(ToviVirtualScreenChange::creation(-1, 1440, 900));
    EXPECT_TRUE(fixture.sent.empty());
    // A removal needs the occupied slot together with its own id, a creation an empty slot.
    commands.changeVirtualScreen(ToviVirtualScreenChange::removal(1, 42));
    commands.changeVirtualScreen(ToviVirtualScreenChange::creation(2, 1440, 900));
    ASSERT_EQ(fixture.sent.size(), 2u);
    EXPECT_EQ(fixture.sent[0].as<ToviVirtualScreenChange>(), ToviVirtualScreenChange::removal(1, 42));
}

TEST_F(CommandsFixture, HostActionsAndTheirAnswers) {
    commands.sendHostAction("status", std::nullopt);
    EXPECT_TRUE(fixture.sent.empty());
    // The message of a successful answer is not kept, and the value left out at the end leaves
    // automatic cleaning at true.
    host.hostAction({"status", true, "ignored", false, std::nullopt});
    EXPECT_FALSE(host.values().hostKeepAwake);
    EXPECT_TRUE(host.values().hostAutoCleanVirtualScreens);
    EXPECT_FALSE(host.values().hostActionMessage);
    commands.sendHostAction("status", std::nullopt);
    // Without a value the enabled key is left out of the message altogether, as the status text
    // below shows.
    commands.sendHostAction("setKeepAwake", true);
    ASSERT_EQ(fixture.sent.size(), 2u);
    EXPECT_EQ(fixture.sent[0].text(), "{\"action\":\"status\"}");
    EXPECT_EQ(fixture.sent[1].text(), "{\"action\":\"setKeepAwake\",\"enabled\":true}");
    // A failed answer, by contrast, keeps its message for display.
    host.hostAction({"lockScreen", false, "Not allowed", std::nullopt, std::nullopt});
    EXPECT_EQ(host.values().hostActionMessage, "Not allowed");
    fixture.connected = false;
    commands.sendHostAction("lockScreen", std::nullopt);
    EXPECT_EQ(fixture.sent.size(), 2u);
}

TEST_F(CommandsFixture, AnnotationsNeedASessionDrawingAndInput) {
    ToviAnnotationPacket clear{ToviAnnotationPacket::Clear{Uuid::random()}};
    commands.setAnnotating(true);
    commands.sendAnnotation(clear);
    EXPECT_TRUE(fixture.sent.empty());
    const auto session = Uuid::random();
    host.annotationPacket({ToviAnnotationPacket::Snapshot{session, {}}});
    // Drawing asked for before the session was known does not carry over into it.
    commands.sendAnnotation(clear); // not drawing
    commands.setAnnotating(true);
    // View-only blocks the packet but leaves drawing on, so the same call goes out below without
    // turning it on again.
    fixture.viewOnly = true;
    commands.sendAnnotation(clear);
    EXPECT_TRUE(fixture.sent.empty());
    fixture.viewOnly = false;
    commands.sendAnnotation(clear);
    EXPECT_EQ(fixture.sentOf(K::toviAnnotations).size(), 1u);

    host.annotationPacket({ToviAnnotationPacket::Snapshot{session, {}}});
    EXPECT_TRUE(host.values().annotating); // same session keeps drawing
    host.inputState(true);
    EXPECT_TRUE(host.values().annotating);
    // Only the refusal of input ends drawing; the permission before it changed nothing.
    host.inputState(false);
    EXPECT_FALSE(host.values().annotating);
    // Turned on again so that the new session id has something to stop.
    commands.setAnnotating(true);
    host.annotationPacket({ToviAnnotationPacket::Snapshot{Uuid::random(), {}}});
    EXPECT_FALSE(host.values().annotating); // a new session stops it
}

TEST_F(CommandsFixture, HostStateTable) {
    // 2 is not taken as a mute state: it neither marks support nor mutes, while 1 does both.
    host.hostMute(2);
    EXPECT_FALSE(host.values().supportsHostMute);
    EXPECT_FALSE(host.values().hostAudioMuted);
    host.hostMute(1);
    EXPECT_TRUE(host.values().supportsHostMute);
    EXPECT_TRUE(host.values().hostAudioMuted);
    host.privacyScreen(true);
    host.pencil();
    host.micState({ToviMicState::active, "Virtual In"});
    EXPECT_TRUE(host.values().supportsPrivacyScreen && host.values().privacyScreenEnabled);
    EXPECT_TRUE(host.values().hostSupportsPencil);
    EXPECT_TRUE(host.values().remoteMicActive);
    EXPECT_EQ(host.values().remoteMicTargetDevice, "Virtual In");
    int unavailable = 0;
    // Set after the active report, so the count of one belongs to the unavailable report, which
    // also clears the device name.
    host.micUnavailable = [&] { ++unavailable; };
    host.micState({ToviMicState::unavailable, std::nullopt});
    EXPECT_FALSE(host.values().remoteMicActive);
    EXPECT_FALSE(host.values().remoteMicTargetDevice);
    EXPECT_EQ(unavailable, 1);
    // A tear-down forgets what the host supports, while hostKeepAwake stands at true, its value
    // when no report has changed it.
    host.tornDown();
    EXPECT_FALSE(host.values().supportsRemoteMic);
    EXPECT_TRUE(host.values().hostKeepAwake);
}

} // namespace
} // namespace tovi
