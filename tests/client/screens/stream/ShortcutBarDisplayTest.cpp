// The shortcut bar on a display against the reference host, driven with Qt's test events: a
// shortcut composed in the editor (key, modifiers, name) lands on the bar and, pressed there,
// reaches the Mac as exactly its chord; the editor's typing never reaches the Mac; a latched
// Command with "c" typed on the keyboard sends Command-C once. The bar (and the editor) are saved
// in both colour schemes to build/screenshots/ for review.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/QQmlExtensionPlugin>

#include <filesystem>
#include <regex>

#include "ToviShortcutStore.h"
#include "ToviStyle.h"
#include "connect/KeyStore.h"
#include "screens/stream/ScreenEngine.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/tour/TourStore.h"
#include "session/StreamClient.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "testing/QuickItems.h"
#include "tovi/core/Base64URL.h"
#include "video/VideoStream.h"

// Static QML plugins register their types only if something refers to them. These macros do so,
// and they have to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)

namespace tovi {
namespace {

// Settings in which the onboarding tour was finished: it covers nothing these tests drive.
std::shared_ptr<PreferenceStore> finishedTour() {
    // Kept in memory, so the mark ends with the test and no settings file is involved.
    auto preferences = std::make_shared<MemoryPreferences>();
    TourStore::markFinished(*preferences);
    return preferences;
}

using testing::findItem;
using testing::waitFor;

// Runs the whole path in one process, from QML window through model and client, against a host in
// a program of its own. The host writes each input it receives to a record file, and the tests
// compare that file with what they clicked and typed.
struct ShortcutBarDisplay : ::testing::Test {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tovi-shortcut-bar-" + std::to_string(::getpid()));
    // Built from folder, which therefore has to be declared before it.
    std::string record = (folder / "host.jsonl").string();
    std::unique_ptr<testing::Program> host;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<ToviShortcutStore> shortcuts;
    std::unique_ptr<VideoStream> stream;
    std::unique_ptr<StreamClient> client;
    std::unique_ptr<StreamScreenModel> model;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not owned: the window is the engine's root object and goes away with the engine.
    QQuickWindow* window = nullptr;

    void SetUp() override {
        // A failed ASSERT ends SetUp early, but TearDown still runs, so it has to cope with
        // members that were never made.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::filesystem::create_directories(folder);
        // Port 0 lets the system choose a free port. The host prints the port and its key, and
        // both are read from its output before anything connects.
        host = std::make_unique<testing::Program>(std::vector<std::string>{
            "--listen", "127.0.0.1:0", "--no-bonjour", "--open-door", "--size", "640x400", "--fps", "15", "--record", record});
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(listening && key);

        // QGuiApplication keeps references to argc and argv for as long as it lives, so they are
        // static rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "screens_ShortcutBarDisplayTest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        const auto settings = (folder / "settings.conf").string();
        shortcuts = std::make_unique<ToviShortcutStore>(QString::fromStdString(settings));
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>((folder / "device.key").string()));
        environment.settingsFile = settings;
        // Taken out before the environment is moved into the client; the model needs it as well.
        auto main = environment.main;
        stream = std::make_unique<VideoStream>();
        client = std::make_unique<StreamClient>(std::move(environment));
        stream->onVideoSize = [this](QSize size) { client->videoSizeChanged(size); };
        // The empty deleter makes this a shared_ptr that owns nothing: stream stays with its
        // unique_ptr, which would otherwise delete it a second time.
        client->setVideoSink(std::shared_ptr<VideoSink>(stream.get(), [](VideoSink*) {}));
        model = std::make_unique<StreamScreenModel>(*client, StreamScreenModel::Seams{main, [] { return 60; }, {}, shortcuts.get(), finishedTour()},
                                                    stream.get());
        ToviStyle::registerFont();
        engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*engine, *model);
        // Initial properties apply only to objects loaded afterwards, so this has to come before
        // load.
        engine->setInitialProperties({{"screenModel", QVariant::fromValue<QObject*>(model.get())}});
        engine->load(QUrl("qrc:/Tovi/Screens/stream/StreamWindow.qml"));
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_TRUE(window);
        // Clicks and keys count on a window that is really on the display, so nothing is sent
        // before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        const auto port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
        // The key the host printed is pinned as already saved.
        const auto pin = Base64URL::decode((*key)[1].str());
        ASSERT_TRUE(pin);
        ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.1", port}, "Test Mac", false, std::nullopt, std::nullopt,
                                    DiscoveryPolicy::HomeTrust::saved(*pin), HomeRow{"address", false, {}, true}));
        // connect returning true is only the beginning; the tests need the session up and the
        // desktop as its source.
        ASSERT_TRUE(waitFor([this] { return client->connected() && client->active() == StreamSource::desktop(); }));
    }
    // Takes things down from the user to the used: the engine's items use the model, and the model
    // refers to the client, the stream and the shortcuts. The client lets go of the sink before
    // the stream is destroyed, since its pointer does not keep the stream alive. The host stops
    // before the folder holding its record is removed.
    void TearDown() override {
        if (app) QTest::qWait(300);
        engine.reset();
        model.reset();
        if (client) client->setVideoSink(nullptr);
        client.reset();
        stream.reset();
        shortcuts.reset();
        app.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // Looks again until the item appears, as QML may create it some time after the click that asks
    // for it. Returns null if it never does, so callers assert on the result.
    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        waitFor([&] { return (found = findItem(window->contentItem(), name)) != nullptr; });
        return found;
    }
    // Presses the middle of the named item. An ASSERT in here ends only this helper, not the test
    // that called it.
    void click(const QString& name) {
        ASSERT_TRUE(item(name)) << name.toStdString();
        QTest::qWait(50); // an item that just appeared is placed on the next polish
        // Looked up afresh after the wait, because the item found before it may have been replaced
        // meanwhile.
        auto* target = findItem(window->contentItem(), name);
        ASSERT_TRUE(target) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // The host's key and text inputs after the first `skip` inputs: "key USAGE down|up MODIFIERS", "text T".
    std::vector<std::string> keysAfter(std::size_t skip) const {
        // The index runs over all inputs, pointer ones included, although only keys and texts are
        // returned. The tests therefore take keysAfter(0) and cut off its beginning by a count of
        // keys, which pointer inputs cannot shift.
        std::vector<std::string> out;
        std::size_t index = 0;
        for (const auto& line : testing::hostRecord(record)) {
            if (!line.is_object() || line.value("kind", "") != "input") continue;
            if (index++ < skip) continue;
            const auto& event = line["payload"];
            if (event.contains("key")) {
                const auto& k = event["key"];
                // The modifiers are written as one decimal number, the form in which the expected
                // chords below are given.
                out.push_back("key " + std::to_string(k["hidUsage"].get<int>()) + (k["down"].get<bool>() ? " down " : " up ") +
                              std::to_string(k["modifiers"].get<std::uint64_t>()));
            } else if (event.contains("text")) {
                out.push_back("text " + event["text"]["_0"].get<std::string>());
            }
        }
        return out;
    }
    // Covers keys, texts and everything else, so an unchanged count means that no input of any
    // kind arrived.
    std::size_t inputCount() const { return keysAfter(0).size() + pointerCount(); }
    std::size_t pointerCount() const {
        std::size_t n = 0;
        for (const auto& line : testing::hostRecord(record))
            if (line.is_object() && line.value("kind", "") == "input" && !line["payload"].contains("key") &&
                !line["payload"].contains("text"))
                ++n;
        return n;
    }
    void screenshot(const std::string& name, bool dark) {
        auto* style = engine->singletonInstance<QObject*>(qmlTypeId("Tovi.Interface", 1, 0, "ToviStyle"));
        ASSERT_TRUE(style);
        // The scheme is switched on the style singleton that the QML shares; the wait after it
        // gives the window time to redraw before it is grabbed.
        style->setProperty("dark", dark);
        QTest::qWait(500);
        const auto shots = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        EXPECT_TRUE(window->grabWindow().save(QString::fromStdString((shots / name).string())));
    }
};

// Bits of the modifier mask, in decimal as the record shows them: 1048576, 262144 and 131072.
// Option is 524288.
constexpr std::uint64_t command = 0x100000, control = 0x40000, shift = 0x20000;

TEST_F(ShortcutBarDisplay, AShortcutComposedInTheEditorReachesTheMacAsItsChord) {
    // The bar follows the session's switch.
    EXPECT_FALSE(findItem(window->contentItem(), "shortcutBar"));
    // The bar is absent until the session's switch is on, so item waits for it to be created.
    client->setShowsShortcutBar(true);
    ASSERT_TRUE(item("shortcutBar"));

    click("addShortcut");
    auto* title = item("shortcutTitle");
    ASSERT_TRUE(title);
    ASSERT_TRUE(waitFor([&] { return title->hasActiveFocus(); })) << "the editor takes the keyboard";
    EXPECT_EQ(title->property("placeholderText").toString(), "顯示名稱（選填，預設 ⌘Esc）");
    // Counted after the click that opened the editor, so that only what happens inside it is
    // measured.
    const auto before = inputCount();
    for (const char c : std::string("Reload All")) QTest::keyClick(window, c);
    // F5 with Control and Shift, not Command: Tab to the key picker, down from Esc to F5, then the switches.
    auto* picker = item("shortcutKey");
    ASSERT_TRUE(picker);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return picker->hasActiveFocus(); }));
    // Esc is entry 0 of the key list, and F5 is entry 49: A to Z fill 14 to 39, the digits 1 to 5
    // fill 40 to 44, and F1 follows at 45.
    for (int i = 0; i < 49; ++i) QTest::keyClick(window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return picker->property("currentText").toString() == "F5"; }))
        << picker->property("currentText").toString().toStdString();
    // The editor opens with Command on, as the ⌘Esc placeholder showed, so this click turns it off
    // while the next two turn Control and Shift on.
    click("useCommand");
    click("useControl");
    click("useShift");
    EXPECT_EQ(title->property("placeholderText").toString(), "顯示名稱（選填，預設 ⌃⇧F5）");
    screenshot("shortcut-editor-light.png", false);
    screenshot("shortcut-editor-dark.png", true);
    click("addToBar");
    ASSERT_EQ(shortcuts->customShortcuts().size(), 1u);
    EXPECT_EQ(shortcuts->customShortcuts()[0].title, "Reload All");
    // F1 has usage 58, so F5 has 62.
    EXPECT_EQ(shortcuts->customShortcuts()[0].usage, 62);
    EXPECT_EQ(shortcuts->customShortcuts()[0].modifiers.rawValue, control | shift);
    EXPECT_EQ(title->property("text").toString(), "") << "the title clears for the next one";
    ASSERT_TRUE(item("removeShortcut_Reload All")) << "the saved section lists it";
    // Something sent by mistake would need a moment to reach the record; counting at once could
    // miss it.
    QTest::qWait(300);
    EXPECT_EQ(inputCount(), before) << "nothing typed or picked in the editor reaches the Mac";

    click("shortcutEditorDone");
    ASSERT_TRUE(waitFor([&] { return !findItem(window->contentItem(), "shortcutTitle"); }));
    const auto sent = keysAfter(0).size();
    click("shortcut_Reload All");
    // Each modifier goes down as a key of its own and the mask grows with it: Control gives
    // 262144, and Shift adds 131072 to make 393216. F5 carries both, then the modifiers come up in
    // reverse order, each event showing the mask that is left.
    const std::vector<std::string> chord{"key 224 down 262144", "key 225 down 393216", "key 62 down 393216",
                                         "key 62 up 393216",    "key 225 up 262144",   "key 224 up 0"};
    // Waits for at least the expected number, then a little longer, so that a surplus or repeated
    // key also shows up in the comparison.
    ASSERT_TRUE(waitFor([&] { return keysAfter(0).size() >= sent + chord.size(); }));
    QTest::qWait(300);
    const auto all = keysAfter(0);
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(sent), all.end()), chord);

    // Each opening starts afresh; Esc closes the editor and stays on this side.
    click("addShortcut");
    auto* again = item("shortcutTitle");
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitFor([&] { return again->hasActiveFocus(); }));
    EXPECT_EQ(again->property("placeholderText").toString(), "顯示名稱（選填，預設 ⌘Esc）");
    // Taken once the title has the keyboard, so the Escape below is the only key that could change
    // the count.
    const auto beforeEscape = inputCount();
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !findItem(window->contentItem(), "shortcutTitle"); }));
    QTest::qWait(300);
    EXPECT_EQ(inputCount(), beforeEscape);
}

TEST_F(ShortcutBarDisplay, LatchedCommandThenCSendsCommandCOnceAndTheBarShowsInBothSchemes) {
    // Gives the screenshots a custom shortcut to show next to the built-in ones; 41 is Esc.
    shortcuts->add("Force Quit", 41, KeyModifiers::command | KeyModifiers::option);
    client->setShowsShortcutBar(true);
    ASSERT_TRUE(item("shortcutBar"));
    QQuickItem* overlay = item("inputOverlay");
    ASSERT_TRUE(overlay);
    // Typed keys go to the item with the focus, so the overlay has to hold it; the wait for a
    // video size makes sure that a picture has arrived.
    ASSERT_TRUE(waitFor([&] { return client->videoSize().width() > 0 && overlay->hasActiveFocus(); }));

    // The modifier buttons are named after their decimal mask, here modifier_1048576.
    click("modifier_" + QString::number(command));
    ASSERT_EQ(model->latched(), int(command));
    click("functionKeySwitch");
    ASSERT_TRUE(item("shortcut_F12"));
    screenshot("shortcut-bar-dark.png", true);
    screenshot("shortcut-bar-light.png", false);
    // Switches back from the function keys before typing, since the ⌘C button is needed further
    // down.
    click("functionKeySwitch");

    ASSERT_TRUE(waitFor([&] { return overlay->hasActiveFocus(); })) << "the bar leaves the keyboard with the picture";
    const auto sent = keysAfter(0).size();
    // The first C uses up the latched Command and goes out as a chord. The second finds nothing
    // latched and arrives as plain text, which shows that the latch does not hold for two keys.
    QTest::keyClick(window, Qt::Key_C);
    QTest::keyClick(window, Qt::Key_C);
    const std::vector<std::string> expected{"key 227 down 1048576", "key 6 down 1048576", "key 6 up 1048576",
                                            "key 227 up 0", "text c"};
    ASSERT_TRUE(waitFor([&] { return keysAfter(0).size() >= sent + expected.size(); }));
    QTest::qWait(300);
    const auto all = keysAfter(0);
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(sent), all.end()), expected);
    EXPECT_EQ(model->latched(), 0) << "the latch is spent on the one chord";

    // A latched Shift and Option with the bar's ⌘C: one chord with all three; then nothing latched.
    click("modifier_" + QString::number(shift));
    // Option by its decimal mask, 0x80000.
    click("modifier_524288");
    const auto before = keysAfter(0).size();
    click("shortcut_⌘C");
    // The latched modifiers join the button's own Command: 131072 for Shift, + 524288 = 655360
    // with Option, + 1048576 = 1703936 with Command. C (usage 6) goes down and up under all three,
    // and the release runs backwards to 0.
    const std::vector<std::string> chord{"key 225 down 131072",  "key 226 down 655360", "key 227 down 1703936",
                                         "key 6 down 1703936",   "key 6 up 1703936",    "key 227 up 655360",
                                         "key 226 up 131072",    "key 225 up 0"};
    ASSERT_TRUE(waitFor([&] { return keysAfter(0).size() >= before + chord.size(); }));
    QTest::qWait(200);
    const auto after = keysAfter(0);
    EXPECT_EQ(std::vector<std::string>(after.begin() + long(before), after.end()), chord);
    EXPECT_EQ(model->latched(), 0);
}

// However long the row grows, the plus button (the only way to the editor) stays inside the
// window, and the wheel scrolls the row sideways (a QML warning would fail the test).
TEST_F(ShortcutBarDisplay, ThePlusStaysInReachAndTheWheelScrollsTheRow) {
    // Twenty different keys, usages 4 to 23, make the row wider than the window.
    for (int i = 0; i < 20; ++i) shortcuts->add("Custom " + std::to_string(i), static_cast<std::uint16_t>(4 + i), KeyModifiers::command);
    client->setShowsShortcutBar(true);
    ASSERT_TRUE(item("shortcutBar"));
    QTest::qWait(300);
    auto* plus = item("addShortcut");
    ASSERT_TRUE(plus);
    // Measured in scene coordinates, which can be compared with the window's width and with the
    // second measurement after scrolling.
    const QRectF placed = plus->mapRectToScene(QRectF(0, 0, plus->width(), plus->height()));
    EXPECT_LE(placed.right(), window->width()) << "the plus button inside the window";
    EXPECT_GE(placed.left(), 0);

    auto* bar = item("shortcutBar");
    QQuickItem* strip = nullptr;
    // The scrolling row has no name to look up, so it is found by its type among the bar's direct
    // children.
    for (auto* child : bar->childItems())
        if (child->inherits("QQuickFlickable")) strip = child;
    ASSERT_TRUE(strip);
    // A row that fitted would have nothing to scroll, and the wheel check below would say nothing.
    ASSERT_GT(strip->property("contentWidth").toDouble(), strip->width()) << "a row longer than the bar";
    // A third of the way along the bar lies over the row, well away from the plus button.
    const QPointF over = bar->mapToScene(QPointF(bar->width() / 3, bar->height() / 2));
    for (int i = 0; i < 3; ++i) {
        // One ordinary notch downwards: 120 units, vertical only, without a pixel distance. The
        // row has to turn this into sideways movement by itself.
        QWheelEvent wheel(over, window->mapToGlobal(over.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
    }
    EXPECT_TRUE(waitFor([&] { return strip->property("contentX").toDouble() > 100; })) << "the row scrolled sideways";
    const QRectF still = plus->mapRectToScene(QRectF(0, 0, plus->width(), plus->height()));
    EXPECT_EQ(still, placed) << "the plus button does not scroll away";
    // Being in view is not enough: the button has to open the editor after the scrolling too.
    click("addShortcut");
    EXPECT_TRUE(waitFor([&] { return bar->property("showEditor").toBool(); }));
}

} // namespace
} // namespace tovi
