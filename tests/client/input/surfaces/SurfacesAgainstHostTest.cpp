// The overlay in a real window under Xvfb, wired to the session object, against the reference
// host: clicks and keys on the window reach the host's record in order, at picture positions.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTabletEvent>
#include <QTest>

#include <fstream>

#include <filesystem>
#include <regex>

#include "input/surfaces/InputOverlay.h"
#include "session/StreamClient.h"
#include "support/ClientFixture.h"
#include "support/HostRecord.h"
#include "support/SpinUntil.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"

namespace tovi {
namespace {

using testing::spinUntil;

// The reference host on loopback with `extra` arguments, and a session object dialling it pinned;
// no client when the host did not start or the dial could not begin.
struct Hosted {
    std::unique_ptr<testing::Program> host;
    // Declared after the host so that it is destroyed first, while the host process object still
    // exists.
    std::unique_ptr<StreamClient> client;
};
Hosted hostAndDial(const std::filesystem::path& folder, const std::vector<std::string>& extra) {
    // Port 0 lets the system pick a free port, which is then read from the host's output below.
    std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--no-bonjour", "--open-door", "--size", "160x96",
                                       "--fps", "10"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Hosted hosted{std::make_unique<testing::Program>(arguments), nullptr};
    const auto listening = hosted.host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
    // 43 base64url characters without padding hold one 32-byte key.
    const auto key = hosted.host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    if (!listening || !key) return hosted;
    auto environment = SessionEnvironment::desktop();
    environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
    // Keeps the settings in the test's own folder, away from those of the user running it.
    environment.settingsFile = (folder / "tovi.conf").string();
    auto client = std::make_unique<StreamClient>(std::move(environment));
    // The key the host printed is passed in as already trusted. The client is handed over only if
    // the dial begins; otherwise it ends with this function and the caller finds a null `client`.
    if (client->connect(net::Endpoint{"127.0.0.1", static_cast<std::uint16_t>(std::stoi((*listening)[1]))}, "Test Mac",
                        false, std::nullopt, std::nullopt,
                        DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode((*key)[1].str())),
                        HomeRow{"address", false, {}, true}))
        hosted.client = std::move(client);
    return hosted;
}

TEST(SurfacesAgainstHost, ClicksAndKeysReachTheHostInOrder) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs a display (Xvfb)";
    // Must come before the application object is made, because Qt chooses its platform plug-in in
    // that constructor.
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "surfaces-host";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // The process id keeps runs at the same time from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-surfaces-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string record = (folder / "record.jsonl").string();

    auto hosted = hostAndDial(folder, {"--record", record});
    ASSERT_TRUE(hosted.client);
    auto& host = *hosted.host;
    auto& client = *hosted.client;
    ASSERT_TRUE(spinUntil([&] { return client.connected(); }, 10));

    // A 160 x 96 picture in a 1000 x 500 window: 833.3 x 500 points, bars of 83.3 at the sides.
    QQuickWindow window;
    window.resize(1000, 500);
    auto* overlay = new InputOverlay(window.contentItem());
    overlay->setSize({1000, 500});
    overlay->setVideoSize({160, 96});
    overlay->setAcceptHoverEvents(false); // the pointer's own wandering is not under test
    overlay->sink.send = [&](const InputEvent& event) { client.sendRecord(StreamMessageKind::input, event); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Key events sent to a window go to the item with active focus, so without this the keys below
    // would not reach the overlay.
    overlay->forceActiveFocus();

    QTest::mouseClick(&window, Qt::LeftButton, {}, {500, 125});
    QTest::mouseClick(&window, Qt::RightButton, {}, {500, 375});
    // The picture starts at x = 83.3 here, so 40 is outside it.
    QTest::mouseClick(&window, Qt::LeftButton, {}, {40, 250}); // in the bar: nothing
    // A plain letter is expected as one text record with no key down or up, while Escape below
    // goes as a key pair with HID usage 41.
    QTest::keyClick(&window, Qt::Key_H, Qt::NoModifier);
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent escape(type, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0, "\x1b"); // XKB code of Escape
        QCoreApplication::sendEvent(&window, &escape);
    }
    // The ping has a record kind of its own, so the filter on "input" below leaves it out.
    client.send(StreamMessageKind::ping, Bytes(8, 0x42));
    // The condition is never true, so this simply gives the records half a second to arrive. The
    // host is stopped before its record is read.
    spinUntil([] { return false; }, 0.5);
    ASSERT_TRUE(host.stop());

    std::vector<std::string> inputs;
    for (const auto& line : testing::hostRecord(record)) {
        // `dump` writes compact text with the object's keys in alphabetical order, which is why
        // the expected strings are laid out that way. Comparing text also demands exact fractions
        // such as 0.5.
        if (line["kind"] == "input") inputs.push_back(line["payload"].dump());
    }
    const std::vector<std::string> expected{
        R"({"pointer":{"_0":"move","x":0.5,"y":0.25}})",     R"({"pointer":{"_0":"leftDown","x":0.5,"y":0.25}})",
        R"({"pointer":{"_0":"leftUp","x":0.5,"y":0.25}})",   R"({"pointer":{"_0":"move","x":0.5,"y":0.75}})",
        R"({"pointer":{"_0":"rightDown","x":0.5,"y":0.75}})", R"({"pointer":{"_0":"rightUp","x":0.5,"y":0.75}})",
        R"({"text":{"_0":"h"}})",
        R"({"key":{"down":true,"hidUsage":41,"modifiers":0}})", R"({"key":{"down":false,"hidUsage":41,"modifiers":0}})",
    };
    EXPECT_EQ(inputs, expected);
    // A failed ASSERT above returns early and leaves the folder behind, with the host's record in
    // it.
    std::filesystem::remove_all(folder);
}

// A pen on the window of a host that takes pencil samples: its pressure and tilt reach the host's
// record as pencil events, wired as the stream screen wires them.
TEST(SurfacesAgainstHost, PenPressureAndTiltReachTheHost) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs a display (Xvfb)";
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "surfaces-pen";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-surfaces-pen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string record = (folder / "record.jsonl").string();
    const std::string scenario = (folder / "pencil.json").string();
    // The temporary stream is closed at the end of this statement, so the scenario is complete on
    // disk before the host starts.
    std::ofstream(scenario) << R"({"actions": [{"at": 0.1, "send": "toviPencil"}]})";

    auto hosted = hostAndDial(folder, {"--record", record, "--scenario", scenario});
    ASSERT_TRUE(hosted.client);
    auto& host = *hosted.host;
    auto& client = *hosted.client;
    // The pencil support has to be known before the first stroke; until then `sendPencil` below
    // would turn samples into plain pointer events and the record would hold no pencil lines.
    ASSERT_TRUE(spinUntil([&] { return client.connected() && client.hostSupportsPencil(); }, 10));

    // Declared after `hosted`, so the window goes first and its overlay's callbacks cannot outlive
    // the client they refer to.
    QQuickWindow window;
    window.resize(1000, 500);
    auto* overlay = new InputOverlay(window.contentItem());
    overlay->setSize({1000, 500});
    overlay->setVideoSize({160, 96});
    overlay->setAcceptHoverEvents(false);
    overlay->sink.send = [&](const InputEvent& event) { client.sendInput(event); };
    overlay->sendPencil = [&](const ToviPencilEvent& event) {
        if (client.hostSupportsPencil()) client.sendPencil(event);
        else client.sendInput(InputEvent{InputEvent::Pointer{event.action, event.x, event.y}});
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    static auto* stylus = new QPointingDevice("tovi host pen", 4311, QInputDevice::DeviceType::Stylus,
                                              QPointingDevice::PointerType::Pen,
                                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                                  QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                                              1, 3);
    // Unlike a hover, each move here carries the left button, so the stroke stays pressed between
    // press and release.
    auto pen = [&](QEvent::Type type, QPointF at, double pressure, float xTilt) {
        QTabletEvent event(type, stylus, at, window.mapToGlobal(at), pressure, xTilt, 0, 0, 0, 0, Qt::NoModifier,
                           type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(&window, &event);
    };
    pen(QEvent::TabletPress, {500, 250}, 0.25, 30);
    pen(QEvent::TabletMove, {600, 250}, 0.75, 30);
    pen(QEvent::TabletRelease, {600, 250}, 0, 30);
    spinUntil([] { return false; }, 0.5);
    ASSERT_TRUE(host.stop());

    std::vector<nlohmann::json> samples;
    for (const auto& line : testing::hostRecord(record))
        if (line["kind"] == "toviPencil" && line["payload"].is_object()) samples.push_back(line["payload"]);
    ASSERT_GE(samples.size(), 3u) << "pencil samples in the host's record";
    bool pressed = false;
    for (const auto& sample : samples) {
        // The press at 0.25 also brings a move, so the limit of 0.7 singles out the move made at
        // 0.75. Its x is (600 - 83.3) / 833.3 = 0.62.
        if (sample["action"] != "move" || sample["pressure"].get<double>() < 0.7) continue;
        pressed = true;
        EXPECT_NEAR(sample["x"].get<double>(), 0.62, 0.01);
        EXPECT_NEAR(sample["tiltX"].get<double>(), 0.5, 0.01); // tan 30° over its length: sin 30°
        EXPECT_NEAR(sample["tiltY"].get<double>(), 0.0, 1e-9);
    }
    // Without this the test would pass even if no sample had met the condition and none of the
    // checks in the loop had run.
    EXPECT_TRUE(pressed) << "the pressed move carries its pressure";
    EXPECT_EQ(samples.back()["action"], "leftUp");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tovi
