// The stream screen on a display against the reference host, driven with Qt's test events:
// picking a window in the strip sends the window's selectSource, the drawer opens and launches,
// a slow-link report shows its line, clicks and keys on the picture reach the Mac at picture
// positions, the key row's Spotlight sends its chord, the tall window's trackpad moves the Mac's
// pointer relatively and clicks where it is, and the screen is saved in both colour schemes to
// build/screenshots/ for review.

#include <gtest/gtest.h>

#include <QAccessible>

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "connect/KeyStore.h"
#include "input/surfaces/InputOverlay.h"
#include "tovi/core/Base64URL.h"
#include "screens/stream/ScreenEngine.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/tour/TourStore.h"
#include "session/StreamClient.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "testing/QuickItems.h"
#include "ToviStyle.h"
#include "video/VideoStream.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)

namespace tovi {
namespace {

// Settings in which the onboarding tour was finished: it covers nothing these tests drive.
std::shared_ptr<PreferenceStore> finishedTour() {
    auto preferences = std::make_shared<MemoryPreferences>();
    TourStore::markFinished(*preferences);
    return preferences;
}

using testing::findItem;
using testing::waitFor;

struct StreamScreenDisplay : ::testing::Test {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tovi-screen-display-" + std::to_string(::getpid()));
    std::string record = (folder / "host.jsonl").string();
    std::unique_ptr<testing::Program> host;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<VideoStream> stream;
    std::unique_ptr<StreamClient> client;
    std::unique_ptr<StreamScreenModel> model;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::filesystem::create_directories(folder);
        host = std::make_unique<testing::Program>(std::vector<std::string>{
            "--listen", "127.0.0.1:0", "--no-bonjour", "--open-door", "--size", "640x400", "--fps", "15", "--record",
            record, "--behind-after", "0.5", "--behind-for", "600"});
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(listening && key);

        static int argc = 1;
        static char name[] = "screens_StreamScreenDisplayTest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>((folder / "device.key").string()));
        environment.settingsFile = (folder / "settings.conf").string();
        auto main = environment.main;
        stream = std::make_unique<VideoStream>();
        client = std::make_unique<StreamClient>(std::move(environment));
        stream->onVideoSize = [this](QSize size) { client->videoSizeChanged(size); };
        client->setVideoSink(std::shared_ptr<VideoSink>(stream.get(), [](VideoSink*) {}));
        model = std::make_unique<StreamScreenModel>(*client, StreamScreenModel::Seams{main, [] { return 60; }, {}, nullptr, finishedTour()},
                                                    stream.get());
        ToviStyle::registerFont();
        engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*engine, *model);
        engine->setInitialProperties({{"screenModel", QVariant::fromValue<QObject*>(model.get())}});
        engine->load(QUrl("qrc:/Tovi/Screens/stream/StreamWindow.qml"));
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        const auto port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
        const auto pin = Base64URL::decode((*key)[1].str());
        ASSERT_TRUE(pin);
        ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.1", port}, "Test Mac", false, std::nullopt, std::nullopt,
                                    DiscoveryPolicy::HomeTrust::saved(*pin), HomeRow{"address", false, {}, true}));
        ASSERT_TRUE(waitFor([this] { return client->connected() && !client->windows().empty() && !client->apps().empty(); }));
    }
    void TearDown() override {
        // Let the panels' short animations end: one still running outlives the engine in the
        // thread's animation timer and fires into the next test's application.
        if (app) QTest::qWait(300);
        engine.reset();
        model.reset();
        if (client) client->setVideoSink(nullptr);
        client.reset();
        stream.reset();
        app.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    void click(const QString& name) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = findItem(window->contentItem(), name)) != nullptr; })) << name.toStdString();
        QTest::qWait(50); // an item that just appeared is placed on the next polish, and may be made anew
        item = findItem(window->contentItem(), name);
        ASSERT_TRUE(item) << name.toStdString();
        const auto centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
    }
    std::vector<nlohmann::json> recorded(const std::string& kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& line : testing::hostRecord(record))
            if (line.is_object() && line.value("kind", "") == kind) out.push_back(line["payload"]);
        return out;
    }
    void screenshot(const std::string& name, bool dark) {
        auto* style = engine->singletonInstance<QObject*>(qmlTypeId("Tovi.Interface", 1, 0, "ToviStyle"));
        ASSERT_TRUE(style);
        style->setProperty("dark", dark);
        QTest::qWait(600);
        const auto folder = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(window->grabWindow().save(QString::fromStdString((folder / name).string())));
    }
};

TEST_F(StreamScreenDisplay, PickingWindowsAndAppsSendsTheirCommandsInBothSchemes) {
    // The whole screen is shown at first, its bar in view.
    ASSERT_TRUE(waitFor([this] { return client->active() == StreamSource::desktop(); }));
    ASSERT_TRUE(waitFor([this] { return model->showsSessionBar(); }));
    // The strip's card of "March Accounts" (window 102).
    click("windowHold102");
    ASSERT_TRUE(waitFor([this] {
        const auto sources = recorded("selectSource");
        return !sources.empty() && sources.back() == nlohmann::json::parse(R"({"window":{"_0":102}})");
    }));
    ASSERT_TRUE(waitFor([this] { return client->active() == StreamSource::window(102); }));
    ASSERT_TRUE(waitFor([this] {
        auto* line = findItem(window->contentItem(), "linkLine");
        return line && line->opacity() == 1;
    }));
    screenshot("stream-light.png", false);
    screenshot("stream-dark.png", true);
    // The host reports a slow link: the line shows over the picture, and not under the drawer.
    EXPECT_TRUE(model->shownLinkLine().startsWith("目前連線無法穩定傳送 ")) << model->shownLinkLine().toStdString();

    click("appsButton");
    ASSERT_TRUE(waitFor([this] { return model->drawerOpen(); }));
    EXPECT_TRUE(model->shownLinkLine().isEmpty());
    screenshot("drawer-dark.png", true);
    screenshot("drawer-light.png", false);
    click("closedApp_app.velnor.testhost.books");
    ASSERT_TRUE(waitFor([this] { return !recorded("launchApp").empty(); }));
    EXPECT_EQ(recorded("launchApp").back(), nlohmann::json::parse(R"({"bundleID":"app.velnor.testhost.books"})"));
    // The launched app's window joins the open apps, moving the rows; then Sketchpad, open with
    // one window: showing it closes the drawer.
    ASSERT_TRUE(waitFor([this] { return findItem(window->contentItem(), "openApp_app.velnor.testhost.books") != nullptr; }));
    click("openApp_app.velnor.testhost.sketchpad");
    ASSERT_TRUE(waitFor([this] { return !model->drawerOpen(); }));
    ASSERT_TRUE(waitFor([this] {
        return recorded("selectSource").back() == nlohmann::json::parse(R"({"window":{"_0":101}})");
    }));

    // A hold of 1.5 s opens the card's lights menu; a light sends its command and closes it.
    auto* card = findItem(window->contentItem(), "windowHold103");
    ASSERT_TRUE(card);
    const auto cardCentre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, cardCentre);
    ASSERT_TRUE(waitFor([this] { return model->windowMenu() == 103u; }, 4000));
    QTest::mouseRelease(window, Qt::LeftButton, {}, cardCentre);
    ASSERT_TRUE(waitFor([this] { return findItem(window->contentItem(), "lightsMenu") != nullptr; }));
    screenshot("lights-dark.png", true);
    screenshot("lights-light.png", false);
    click("light_minimize");
    ASSERT_TRUE(waitFor([this] { return !recorded("windowCommand").empty(); }));
    EXPECT_EQ(recorded("windowCommand").back(), nlohmann::json::parse(R"({"id":103,"action":"minimize"})"));
    EXPECT_FALSE(model->windowMenu());

    // Dragging the ruler one step to the right sets 1.25, and the viewport carries it.
    auto* ruler = findItem(window->contentItem(), "textScale");
    ASSERT_TRUE(ruler);
    const auto from = ruler->mapToScene(QPointF(ruler->width() / 2, ruler->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int dx = 4; dx <= 48; dx += 4) QTest::mouseMove(window, from + QPoint(dx, 0), 10);
    ASSERT_TRUE(model->scaleOpen());
    screenshot("ruler-light.png", false);
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(48, 0));
    EXPECT_EQ(model->textScale(), 1.25);
    ASSERT_TRUE(waitFor([this] {
        const auto viewports = recorded("viewport");
        return !viewports.empty() && viewports.back().value("scale", 0.0) == 1.25;
    }));

    // A burst of resizes sends one viewport, 0.25 s after the last, with the final picture size.
    QTest::qWait(500);
    const auto before = recorded("viewport").size();
    for (int step = 0; step < 5; ++step) {
        window->resize(1000 + 20 * step, 760);
        QTest::qWait(30);
    }
    QTest::qWait(1000);
    const auto viewports = recorded("viewport");
    ASSERT_EQ(viewports.size(), before + 1);
    EXPECT_EQ(viewports.back()["width"].get<double>(), 1080 - 16); // the picture's 8-point margins
    EXPECT_EQ(viewports.back()["scale"].get<double>(), 1.25);
    EXPECT_FALSE(viewports.front().contains("scale")) << "no scale before the ruler sets one";
}

// Where a fraction of the Mac's picture lies in the window.
QPoint onPicture(QQuickItem* overlay, double x, double y) {
    const auto r = static_cast<InputOverlay*>(overlay)->videoRect();
    return overlay->mapToScene(QPointF(r.left() + x * r.width(), r.top() + y * r.height())).toPoint();
}

// The input events the host recorded after the first `skip`, as pointer actions with their
// positions rounded to hundredths, texts and key usages.
std::vector<std::string> inputsAfter(const std::vector<nlohmann::json>& inputs, std::size_t skip) {
    std::vector<std::string> out;
    for (std::size_t i = skip; i < inputs.size(); ++i) {
        const auto& event = inputs[i];
        if (event.contains("pointer")) {
            const auto& p = event["pointer"];
            if (p["_0"] == "move") continue; // the pointer's wandering between clicks
            char line[64];
            std::snprintf(line, sizeof line, "%s %.2f %.2f", p["_0"].get<std::string>().c_str(), p["x"].get<double>(),
                          p["y"].get<double>());
            out.emplace_back(line);
        } else if (event.contains("text")) {
            out.push_back("text " + event["text"]["_0"].get<std::string>());
        } else if (event.contains("key")) {
            out.push_back("key " + std::to_string(event["key"]["hidUsage"].get<int>()) +
                          (event["key"]["down"].get<bool>() ? " down" : " up"));
        }
    }
    return out;
}

TEST_F(StreamScreenDisplay, TheLightsMenuSpringsInWithItsCardAndFadesOutWhenItCloses) {
    ASSERT_TRUE(waitFor([this] { return client->active() == StreamSource::desktop(); }));
    ASSERT_TRUE(waitFor([this] { return model->showsSessionBar(); }));
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitFor([&] { return (card = findItem(window->contentItem(), "windowCard103")) != nullptr; }));
    auto* face = findItem(card, "cardFace");
    ASSERT_TRUE(face);
    // The card grows on the screen's spring: it passes its size a little before settling there.
    double largest = 1;
    const auto watching = QObject::connect(face, &QQuickItem::scaleChanged, face, [&] { largest = std::max(largest, face->scale()); });
    model->setWindowMenu(103u);
    ASSERT_TRUE(waitFor([this] { return findItem(window->contentItem(), "lightsMenu") != nullptr; }));
    QTest::qWait(700);
    EXPECT_NEAR(face->scale(), 1.04, 1e-6);
    EXPECT_GT(largest, 1.0401) << "the card grew without the spring";
    QObject::disconnect(watching);

    // Closed, the menu fades out where it was and lets taps through meanwhile.
    auto* menu = findItem(window->contentItem(), "lightsMenu");
    const auto place = menu->mapToScene(QPointF(menu->width() / 2, 0)); // where it grows from
    model->setWindowMenu(std::nullopt);
    QTest::qWait(90);
    menu = findItem(window->contentItem(), "lightsMenu");
    ASSERT_TRUE(menu) << "the menu vanished without fading";
    EXPECT_GT(menu->opacity(), 0);
    EXPECT_LT(menu->opacity(), 1);
    EXPECT_EQ(menu->mapToScene(QPointF(menu->width() / 2, 0)), place) << "the fading menu moved";
    EXPECT_FALSE(menu->parentItem()->property("open").toBool());
    EXPECT_FALSE(findItem(window->contentItem(), "lightsDismiss")->property("enabled").toBool()) << "taps pass while it fades";
    EXPECT_TRUE(waitFor([this] { return findItem(window->contentItem(), "lightsMenu") == nullptr; }, 1500));
}

TEST_F(StreamScreenDisplay, ClicksAndKeysOnThePictureReachTheMacUnlessAPanelTakesTheKeyboard) {
    ASSERT_TRUE(waitFor([this] { return client->active() == StreamSource::desktop() && client->videoSize().width() > 0; }));
    QQuickItem* overlay = nullptr;
    ASSERT_TRUE(waitFor([&] { return (overlay = findItem(window->contentItem(), "inputOverlay")) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return overlay->hasActiveFocus(); })) << "the picture holds the keyboard for the Mac";
    const auto before = recorded("input").size();

    QTest::mouseClick(window, Qt::LeftButton, {}, onPicture(overlay, 0.25, 0.5));
    QTest::mouseClick(window, Qt::RightButton, {}, onPicture(overlay, 0.75, 0.25));
    QTest::keyClick(window, Qt::Key_H);
    // The drawer's search field takes the keyboard: its letters stay on this side.
    ASSERT_TRUE(waitFor([this] { return model->showsSessionBar(); }));
    click("appsButton");
    ASSERT_TRUE(waitFor([this] { return model->drawerOpen(); }));
    click("drawerSearch");
    QTest::keyClick(window, Qt::Key_Q);
    EXPECT_EQ(model->search(), "q");
    QTest::keyClick(window, Qt::Key_Backspace);
    // The row of the open app says how many windows it has, in Chinese.
    auto* sketchpad = findItem(window->contentItem(), "openApp_app.velnor.testhost.sketchpad");
    ASSERT_TRUE(sketchpad);
    EXPECT_EQ(sketchpad->property("trailing").toString(), "1 個視窗");
    click("drawerDim");
    ASSERT_TRUE(waitFor([this] { return !model->drawerOpen(); }));
    ASSERT_TRUE(waitFor([&] { return overlay->hasActiveFocus(); })) << "the picture takes the keyboard back";
    QTest::keyClick(window, Qt::Key_J);

    const std::vector<std::string> expected{"leftDown 0.25 0.50", "leftUp 0.25 0.50", "rightDown 0.75 0.25",
                                            "rightUp 0.75 0.25", "text h", "text j"};
    ASSERT_TRUE(waitFor([&] { return inputsAfter(recorded("input"), before).size() >= expected.size(); }));
    EXPECT_EQ(inputsAfter(recorded("input"), before), expected);

    // Zoomed in, the picture outgrows its area: the pan bar shows, a click still lands at its
    // place on the Mac's picture, and the zoom button goes back to 1×.
    const auto beforeZoom = recorded("input").size();
    client->setCanvasZoom(2);
    ASSERT_TRUE(waitFor([&] { return findItem(window->contentItem(), "panBar") != nullptr; }));
    QTest::qWait(50);
    QTest::mouseClick(window, Qt::LeftButton, {}, onPicture(overlay, 0.1, 0.2));
    ASSERT_TRUE(waitFor([&] { return inputsAfter(recorded("input"), beforeZoom).size() >= 2; }));
    EXPECT_EQ(inputsAfter(recorded("input"), beforeZoom),
              (std::vector<std::string>{"leftDown 0.10 0.20", "leftUp 0.10 0.20"}));
    screenshot("stream-zoomed-dark.png", true);
    click("zoomReset");
    EXPECT_TRUE(waitFor([&] { return client->canvasZoom() == 1 && !findItem(window->contentItem(), "panBar"); }));

    // The desktop button shows the whole screen again.
    const auto sources = recorded("selectSource").size();
    click("desktopButton");
    ASSERT_TRUE(waitFor([&] { return recorded("selectSource").size() > sources; }));
    EXPECT_EQ(recorded("selectSource").back(), nlohmann::json::parse(R"({"desktop":{}})"));
}

TEST_F(StreamScreenDisplay, TallWindowShowsThePortraitHalvesAndTheKeyRowTypes) {
    ASSERT_TRUE(waitFor([this] { return client->active() == StreamSource::desktop(); }));
    window->resize(768, 1024);
    ASSERT_TRUE(waitFor([this] { return findItem(window->contentItem(), "portraitScreen") != nullptr; }));
    EXPECT_EQ(findItem(window->contentItem(), "topBar"), nullptr) << "no landscape bar in a tall window";
    // No hinge is known here: the picture takes the upper half.
    auto* picture = findItem(window->contentItem(), "picture");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height(), 512 - 16);

    // ctrl latches, esc goes out wrapped in it, and the latch clears.
    const auto before = recorded("input").size();
    click("key_ctrl");
    ASSERT_TRUE(waitFor([this] { return model->latched() != 0; }));
    screenshot("stream-portrait-latched-light.png", false);
    click("key_esc");
    const auto expected = nlohmann::json::parse(R"([
        {"key":{"hidUsage":224,"down":true,"modifiers":262144}},
        {"key":{"hidUsage":41,"down":true,"modifiers":262144}},
        {"key":{"hidUsage":41,"down":false,"modifiers":262144}},
        {"key":{"hidUsage":224,"down":false,"modifiers":0}}])");
    ASSERT_TRUE(waitFor([&] { return recorded("input").size() >= before + 4; }));
    const auto inputs = recorded("input");
    EXPECT_EQ(nlohmann::json(std::vector<nlohmann::json>(inputs.begin() + long(before), inputs.end())), expected);
    EXPECT_EQ(model->latched(), 0);
    // The whole screen's row ends with Spotlight: command and space, in the chord's order.
    const auto chordFrom = recorded("input").size();
    click("key_sparkle.magnifyingglass");
    const auto spotlight = nlohmann::json::parse(R"([
        {"key":{"hidUsage":227,"down":true,"modifiers":1048576}},
        {"key":{"hidUsage":44,"down":true,"modifiers":1048576}},
        {"key":{"hidUsage":44,"down":false,"modifiers":1048576}},
        {"key":{"hidUsage":227,"down":false,"modifiers":0}}])");
    ASSERT_TRUE(waitFor([&] { return recorded("input").size() >= chordFrom + 4; }));
    const auto chord = recorded("input");
    EXPECT_EQ(nlohmann::json(std::vector<nlohmann::json>(chord.begin() + long(chordFrom), chord.end())), spotlight);
    screenshot("stream-portrait-light.png", false);
    screenshot("stream-portrait-dark.png", true);

    // A narrow tablet window splits the key row in two.
    window->resize(599, 900);
    ASSERT_TRUE(waitFor([this] { return model->portrait().value("splitKeys").toBool(); }));
    screenshot("stream-portrait-narrow-light.png", false);
}

// A tall window too narrow for the strip beside the bar's buttons gives it a row of its own, where
// every card shows whole ahead of the fade; a wider one keeps it in the bar.
TEST_F(StreamScreenDisplay, ANarrowTallWindowShowsTheStripsCardsWhole) {
    ASSERT_TRUE(waitFor([this] { return client->windows().size() == 3; }));
    const auto wholeCards = [this] {
        auto* strip = findItem(window->contentItem(), "windowStrip");
        if (!strip) return -1;
        const double fadeAt = 0.88 * strip->width();
        int whole = 0;
        for (const int id : {101, 102, 103}) {
            auto* card = findItem(strip, "windowHold" + QString::number(id));
            if (!card || !card->isVisible()) continue;
            const auto r = card->mapRectToItem(strip, QRectF(0, 0, card->width(), card->height()));
            if (r.left() >= 0 && r.right() <= fadeAt + 0.5) ++whole;
        }
        return whole;
    };
    window->resize(420, 1000);
    ASSERT_TRUE(waitFor([this] { return findItem(window->contentItem(), "portraitScreen") != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return wholeCards() == 3; })) << "whole cards: " << wholeCards();
    ASSERT_TRUE(findItem(window->contentItem(), "stripRow")) << "the strip's own row shows";
    // The trackpad gives up the row's height and still ends above the bottom padding.
    auto* pad = findItem(window->contentItem(), "trackpad");
    ASSERT_TRUE(pad);
    EXPECT_GT(pad->height(), 150);
    EXPECT_NEAR(pad->mapToScene(QPointF(0, pad->height())).y(), 1000 - model->portrait().value("padBottom").toDouble(), 1);
    screenshot("stream-portrait-strip-row-light.png", false);
    // A picked card still sends its window.
    const auto before = recorded("selectSource").size();
    click("windowHold103");
    ASSERT_TRUE(waitFor([&] { return recorded("selectSource").size() > before; }));
    EXPECT_EQ(recorded("selectSource").back(), nlohmann::json::parse(R"({"window":{"_0":103}})"));

    // The narrow tablet width of the layout rules keeps the strip in the bar.
    window->resize(599, 900);
    ASSERT_TRUE(waitFor([&] { return findItem(window->contentItem(), "stripRow") == nullptr; }));
    EXPECT_GE(wholeCards(), 2);
}

// The pointer events the host recorded after the first `skip`: action and position.
struct Pointed {
    std::string action;
    double x, y;
};
std::vector<Pointed> pointerAfter(const std::vector<nlohmann::json>& inputs, std::size_t skip) {
    std::vector<Pointed> out;
    for (std::size_t i = skip; i < inputs.size(); ++i) {
        if (!inputs[i].contains("pointer")) continue;
        const auto& p = inputs[i]["pointer"];
        out.push_back({p["_0"].get<std::string>(), p["x"].get<double>(), p["y"].get<double>()});
    }
    return out;
}

TEST_F(StreamScreenDisplay, TallWindowTrackpadMovesTheMacPointerRelativelyAndTapsClickThere) {
    ASSERT_TRUE(waitFor([this] { return client->active() == StreamSource::desktop() && client->videoSize().width() > 0; }));
    window->resize(768, 1024);
    QQuickItem* pad = nullptr;
    ASSERT_TRUE(waitFor([&] { return (pad = findItem(window->contentItem(), "trackpad")) != nullptr && pad->height() > 100; }));
    QTest::qWait(50);
    // The pad takes the height left below the window bar and the key row.
    EXPECT_NEAR(pad->mapToScene(QPointF(0, pad->height())).y(), 1024 - model->portrait().value("padBottom").toDouble(), 1);

    // The Mac's pointer is left at a quarter across by a click on the picture.
    auto* overlay = findItem(window->contentItem(), "inputOverlay");
    ASSERT_TRUE(overlay);
    const auto clickFrom = recorded("input").size();
    QTest::mouseClick(window, Qt::LeftButton, {}, onPicture(overlay, 0.25, 0.5));
    ASSERT_TRUE(waitFor([&] {
        const auto events = pointerAfter(recorded("input"), clickFrom);
        const auto seed = client->pointerFeed().seed();
        return !events.empty() && events.back().action == "leftUp" && seed.anchor &&
               std::abs(seed.anchor->x - 0.25) < 0.005 && std::abs(seed.anchor->y - 0.5) < 0.005;
    }));
    const auto before = recorded("input").size();
    const auto viewportsBefore = recorded("viewport").size();

    // A finger dragged 100 points right and 40 up on the pad, far from where the pointer is, moves
    // it by that much from where it was; then a tap clicks there.
    auto* device = QTest::createTouchDevice();
    const QPoint from = pad->mapToScene(QPointF(pad->width() * 0.8, pad->height() * 0.7)).toPoint();
    QTest::touchEvent(window, device).press(0, from);
    for (int step = 1; step <= 10; ++step) QTest::touchEvent(window, device).move(0, from + QPoint(10 * step, -4 * step));
    QTest::touchEvent(window, device).release(0, from + QPoint(100, -40));
    QTest::qWait(100);
    // Half-typed text on the picture's side ends with the tap.
    QInputMethodEvent preedit(QStringLiteral("ㄅ"), {});
    QCoreApplication::sendEvent(overlay, &preedit);
    ASSERT_TRUE(static_cast<InputOverlay*>(overlay)->composition().marked);
    QTest::touchEvent(window, device).press(0, from);
    QTest::touchEvent(window, device).release(0, from);
    EXPECT_FALSE(static_cast<InputOverlay*>(overlay)->composition().marked) << "the tap ends the composition";

    const double x = 0.25 + 100 / pad->width() * 1.25;
    const double y = 0.5 - 40 / pad->height() * 1.25;
    std::vector<Pointed> events;
    ASSERT_TRUE(waitFor([&] {
        events = pointerAfter(recorded("input"), before);
        return !events.empty() && events.back().action == "leftUp";
    }));
    ASSERT_GE(events.size(), 3u);
    const auto down = events.end() - 2;
    for (auto e = events.begin(); e != down; ++e) {
        EXPECT_EQ(e->action, "move") << "only moves before the tap";
        if (e != events.begin()) {
            EXPECT_GE(e->x, (e - 1)->x) << "the drag goes one way";
        }
    }
    // Paced moves may be merged, but none goes back behind where the pointer was.
    EXPECT_GT(events.front().x, 0.25);
    EXPECT_NEAR((down - 1)->x, x, 0.003);
    EXPECT_NEAR((down - 1)->y, y, 0.003);
    for (const auto& click : {*down, events.back()}) {
        EXPECT_NEAR(click.x, x, 0.003) << click.action;
        EXPECT_NEAR(click.y, y, 0.003) << click.action;
    }
    EXPECT_EQ(down->action, "leftDown");
    // The trackpad drives the device's own pointer: the viewport says the client draws it.
    EXPECT_TRUE(waitFor([&] {
        const auto viewports = recorded("viewport");
        return std::any_of(viewports.begin() + long(viewportsBefore), viewports.end(),
                           [](const nlohmann::json& v) { return v.value("localCursor", false); });
    }));
    screenshot("stream-portrait-trackpad-dark.png", true);
}

// While the bar shows, the picture is cut to the kit's pixel shape: its corner cells are the black
// around it, not the picture; with the bar hidden it runs edge to edge.
TEST_F(StreamScreenDisplay, ThePicturesClipFollowsThePixelShapeWhileTheBarShows) {
    auto* picture = findItem(window->contentItem(), "picture");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(waitFor([&] { return model->showsSessionBar(); }));
    ASSERT_TRUE(waitFor([&] { return findItem(window->contentItem(), "pictureCorners") != nullptr; }));
    auto* corners = findItem(window->contentItem(), "pictureCorners");
    EXPECT_EQ(corners->mapRectToScene(QRectF(0, 0, corners->width(), corners->height())),
              picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height())));
    EXPECT_EQ(corners->property("color").value<QColor>(), QColor(Qt::black)) << "the black around the picture";
    EXPECT_EQ(corners->property("s").toDouble(), 2.0) << "the shape's step";
}

// The ruler gives assistive technology its factor: as the slider's value, and in words.
TEST_F(StreamScreenDisplay, TheRulerGivesItsValueToAssistiveTechnology) {
    QQuickItem* ruler = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ruler = findItem(window->contentItem(), "textScale")) != nullptr; }));
    EXPECT_EQ(ruler->property("spokenValue").toString(), "1 倍");
    model->setTextScale(1.25);
    EXPECT_EQ(ruler->property("spokenValue").toString(), "1.25 倍");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(ruler);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->text(QAccessible::Name), "文字大小");
    EXPECT_TRUE(face->text(QAccessible::Description).startsWith("1.25 倍"));
    ASSERT_TRUE(face->valueInterface());
    EXPECT_DOUBLE_EQ(face->valueInterface()->currentValue().toDouble(), 1.25);
}

} // namespace
} // namespace tovi
