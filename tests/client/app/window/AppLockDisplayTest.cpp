// The app lock in the program's windows, on a display: a launch with the lock on covers the
// window, menu bar included, asks for the account's password (checked by PAM with a test
// account) and keeps every click from the content until the right one; the header button turns
// the lock off and says so. Over a live stream the lock and the veil hide the Mac's picture, and
// no menu, shortcut, pen, finger, key or Esc gets past the lock; a window the desktop took off
// the screen past the grace period asks again on its return. Screenshots of both colour schemes
// go to build/screenshots/. The lock is one per process: run each case in a process of its own,
// as ctest does.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <qpa/qwindowsysteminterface.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "AppDisplayFixture.h"
#include "AppUnderTest.h"
#include "AppWindows.h"
#include "PamOwnerAuthentication.h"
#include "TestAccount.h"
#include "ToviAppLockController.h"
#include "ToviStyle.h"
#include "WindowSession.h"
#include "connect/KeyStore.h"
#include "connect/store/SavedMacStore.h"
#include "qtsupport/QtMainScheduler.h"
#include "session/PreferenceStore.h"
#include "session/StreamClient.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "testing/QuickItems.h"

// Each case starts locked: SetUp stores the lock's preference as on and hands the lock its seams
// before the first window exists. The cases then act as a user would, through items found by name
// and through mouse, key, pen and touch events sent to the window. They judge the outcome from the
// shared lock controller, the window's session and, when a stream runs, the record the reference
// host writes. Streaming cases go through stream(), which opens the launch lock first, because
// pairing is done by clicks in the content that the lock covers.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::findItem;
using testing::waitFor;

// Holds one program run: a test account, an application, the lock's preferences, a store and the
// windows. The helpers without an index work on window 0, so a case that opens a second window has
// to name window 1 itself.
struct AppLockDisplay : ::testing::Test {
    // The process id keeps the folders apart when cases run side by side, each in its own process.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-lock-display-" + std::to_string(::getpid()));
    std::filesystem::path shots = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
    std::unique_ptr<testing::TestAccount> account;
    // Shared with the lock through the seams in SetUp, so a case can read back what the header
    // button stored.
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<SavedMacStore> store;
    std::unique_ptr<AppWindows> windows;

    // A missing display fails the case and a missing test account skips it, both before any folder
    // or application is made. GoogleTest still calls TearDown after either, with the later members
    // null.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        account = std::make_unique<testing::TestAccount>();
        if (!account->made) GTEST_SKIP() << "making a test account needs root";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(shots);
        app = testing::programApplication();
        // The lock was left on: this launch starts locked.
        preferences->values[ToviAppLockController::enabledKey] = "true";
        // The owner check gets the test account's name, service and PAM folder, so typed passwords
        // are checked against that account and not the one running the test. The same scheduler
        // serves the lock and the check. This comes before newWindow(), so that the window meets
        // the lock with these seams.
        ToviAppLockController::prepareShared([this] {
            auto main = std::make_shared<QtMainScheduler>();
            PamCheck::Options pam{testing::TestAccount::service, account->name, account->pamFolder.string()};
            return ToviAppLockController::Seams{preferences, main, std::make_shared<PamOwnerAuthentication>(main, pam)};
        });
        store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
        windows = testing::programWindows(*store, folder, "Lock Computer");
        ASSERT_TRUE(windows->newWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    // The order matters: the windows were built on a reference to the store, so they go first, and
    // the application outlives both. The account and the folder go last. After a SetUp that
    // stopped early the resets act on null pointers and the folder may not exist; neither is an
    // error.
    void TearDown() override {
        windows.reset();
        store.reset();
        app.reset();
        account.reset();
        std::filesystem::remove_all(folder);
    }

    ToviAppLockController& lock() const { return ToviAppLockController::shared(); }
    QObject& prompt() const { return *lock().prompt(); }
    QQuickWindow* window() const { return windows->window(0); }
    WindowSession& session() const { return *windows->session(0); }
    // Gives null when window 0 has no such item at this moment, so callers either assert on the
    // result or poll through shows().
    QQuickItem* item(const QString& name) const { return findItem(window()->contentItem(), name); }
    bool shows(const QString& name) { return waitFor([&] { return item(name) != nullptr; }); }
    // Waits for the item, then clicks its centre in window coordinates. The event goes to the
    // window and not to the item, so whatever lies on top receives it; that is why the same helper
    // can show both that the lock stops a click and that the content takes it.
    void click(const QString& name) {
        QQuickItem* found = nullptr;
        ASSERT_TRUE(waitFor([&] { return (found = item(name)) != nullptr; })) << name.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, {}, found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint());
    }
    // The prompt asks asynchronously, so this waits until it is asking and its field has the
    // focus. The keys are sent to the window and follow the focus; typed any earlier they could
    // land elsewhere. Return submits, and the caller waits for the answer.
    void type(const std::string& password) {
        ASSERT_TRUE(waitFor([&] { return prompt().property("asking").toBool(); }));
        auto* field = item("appLockPassword");
        ASSERT_TRUE(field);
        ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); })) << "the prompt takes the keyboard";
        for (const char c : password) QTest::keyClick(window(), c);
        QTest::keyClick(window(), Qt::Key_Return);
    }
    void shot(const std::string& file) {
        QTest::qWait(300);
        window()->grabWindow().save(QString::fromStdString((shots / file).string()));
    }

    // The reference host streaming into the window, the launch's lock opened first.
    std::unique_ptr<testing::Program> host;
    std::string record() const { return (folder / "host.jsonl").string(); }
    // Brings the window from locked to showing a live picture. A connected session has no picture
    // yet, so the video size is awaited as well. The asserts here end only this function, so a
    // caller must check for a fatal failure itself.
    void stream() {
        // Port 0 lets the system pick a free port, so the link the host prints is the way to reach
        // it; the pattern's first group captures that link.
        host = std::make_unique<testing::Program>(std::vector<std::string>{
            "--listen", "127.0.0.1:0", "--no-bonjour", "--size", "640x400", "--fps", "15", "--state", (folder / "host").string(),
            "--record", record()});
        const auto found = host->await(std::regex(R"(pairing link: (\S+))"));
        ASSERT_TRUE(found);
        type(account->password);
        ASSERT_TRUE(waitFor([&] { return !lock().isLocked(); }));
        windows->open(QUrl(QString::fromStdString((*found)[1].str())));
        click("linkPair");
        ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
        ASSERT_TRUE(waitFor([&] { return session().client().videoSize().width() > 0; }));
        ASSERT_TRUE(shows("streamScreen"));
        QTest::qWait(600);
    }
    static QQuickItem* findText(QQuickItem* item, const QString& text) { return AppDisplay::findText(item, text); }
    // Follows both QObject children and visual child items, because in Qt Quick the two trees can
    // differ and a popup is an object but not an item. The result list doubles as the visited set:
    // an object reached by both ways is listed once.
    static void gather(QObject* object, std::vector<QObject*>& into) {
        if (!object || std::find(into.begin(), into.end(), object) != into.end()) return;
        into.push_back(object);
        for (QObject* child : object->children()) gather(child, into);
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems()) gather(child, into);
    }
    // Menus and other pop-ups now open in the window.
    int openPopups() const {
        std::vector<QObject*> all;
        gather(window(), all);
        // The class is matched by name, which covers menus as subclasses of the popup. Qt reports
        // "opened" as true only once the enter transition is over, so a check for no popups needs
        // a short wait after the click.
        return int(std::count_if(all.begin(), all.end(), [](QObject* o) { return o->inherits("QQuickPopup") && o->property("opened").toBool(); }));
    }
    QPoint centre(QQuickItem* item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
};

// One pass through launch, wrong password, right password, then the header button off and on. Each
// step starts from the state the one before left.
TEST_F(AppLockDisplay, ALaunchWithTheLockOnCoversTheWindowUntilTheAccountsPassword) {
    ASSERT_TRUE(lock().isLocked());
    ASSERT_TRUE(shows("appLockOverlay"));
    auto* overlay = item("appLockOverlay");
    // Mapped to the scene, the overlay's rectangle can be compared with the window's own size; an
    // overlay that began below the menu bar would differ in its top and height.
    const QRectF covered = overlay->mapRectToScene(QRectF(0, 0, overlay->width(), overlay->height()));
    EXPECT_EQ(covered, QRectF(0, 0, window()->width(), window()->height())) << "the whole window, menu bar included";
    EXPECT_TRUE(shows("appLockPrompt")) << "the owner is asked at launch";
    // The lock names the desktop's own check, never another platform's.
    ASSERT_TRUE(item("appLockExplanation"));
    EXPECT_EQ(item("appLockExplanation")->property("text").toString(), "需輸入這個帳號的密碼才能檢視遠端桌面。");
    shot("app-lock-light.png");

    // A second window is under the same lock.
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows->window(1)));
    EXPECT_TRUE(waitFor([&] { return findItem(windows->window(1)->contentItem(), "appLockNotice") != nullptr; }));
    // The new window may have taken the keyboard, and the keys below are meant for window 0.
    windows->window(0)->requestActivate();

    // Tab never walks the keyboard out to the content underneath.
    ASSERT_TRUE(waitFor([&] { return item("appLockPassword") && item("appLockPassword")->hasActiveFocus(); }));
    for (int i = 0; i < 4; ++i) QTest::keyClick(window(), Qt::Key_Tab);
    // Any item inside the overlay will do; which control holds the focus after four tabs does not
    // matter.
    EXPECT_TRUE(window()->activeFocusItem() && overlay->isAncestorOf(window()->activeFocusItem()));

    // The connect screen under the lock takes no click.
    ASSERT_TRUE(item("viewOnlySwitch"));
    // The switch is found by name although the overlay covers it, so the click is aimed exactly
    // where it would work if the lock let it through. The wait after it gives a leaked click time
    // to show.
    click("viewOnlySwitch");
    QTest::qWait(200);
    EXPECT_FALSE(session().viewOnly());

    // One extra character makes the password surely wrong. The check answers later, so the error
    // text is awaited before the lock's state is read.
    type(account->password + "x");
    ASSERT_TRUE(waitFor([&] { return !lock().lastError().isEmpty(); }));
    EXPECT_EQ(lock().lastError(), PamOwnerAuthentication::refusedText);
    EXPECT_TRUE(lock().isLocked());
    EXPECT_TRUE(shows("appLockError"));
    EXPECT_TRUE(shows("appLockUnlock"));
    shot("app-lock-wrong-light.png");

    // After the refusal this button starts a new attempt, which type() waits for.
    click("appLockUnlock");
    type(account->password);
    ASSERT_TRUE(waitFor([&] { return !lock().isLocked(); }));
    EXPECT_TRUE(lock().lastError().isEmpty());
    EXPECT_TRUE(waitFor([&] { return item("appLockOverlay") == nullptr; }));
    // The password was given in window 0 only; the other window opens with it because both follow
    // one lock.
    EXPECT_TRUE(waitFor([&] { return findItem(windows->window(1)->contentItem(), "appLockOverlay") == nullptr; }));
    // The same click that did nothing under the lock now works, which shows that the earlier one
    // was stopped and did not simply miss.
    click("viewOnlySwitch");
    EXPECT_TRUE(waitFor([&] { return session().viewOnly(); })) << "the content takes clicks again";

    // The header button: on, it shows the closed lock on mint; a click turns the lock off.
    auto* panel = item("appLockPanel");
    auto* glyph = item("appLockGlyph");
    ASSERT_TRUE(panel && glyph);
    EXPECT_EQ(panel->property("tone").toString(), "mint");
    EXPECT_EQ(glyph->property("symbol").toString(), "lock.fill");
    EXPECT_EQ(item("appLockButton")->property("label").toString(), "已開啟安全鎖，點一下關閉");
    shot("app-lock-off-light.png");
    click("appLockButton");
    EXPECT_FALSE(lock().enabled());
    EXPECT_EQ(preferences->values.at(ToviAppLockController::enabledKey), "false");
    // It says what it did.
    ASSERT_TRUE(shows("appLockNote"));
    EXPECT_EQ(item("appLockNote")->property("visible").toBool(), true);
    EXPECT_EQ(item("appLockButton")->property("note").toString(), "已關閉安全鎖：開啟 Velnor Tovi 不再需要密碼。");
    EXPECT_TRUE(waitFor([&] { return glyph->property("symbol").toString() == "lock.open"; }));
    EXPECT_EQ(panel->property("tone").toString(), "paper");
    EXPECT_EQ(item("appLockButton")->property("label").toString(), "開啟安全鎖");
    click("appLockButton");
    EXPECT_TRUE(lock().enabled());
    EXPECT_FALSE(lock().isLocked()) << "turning the lock on locks nothing yet";
    EXPECT_EQ(item("appLockButton")->property("note").toString(),
              "已開啟安全鎖：下次開啟 Velnor Tovi，或離開超過 1 分鐘再回來時，需輸入這個帳號的密碼。")
        << "and says when it will";
    shot("app-lock-note-light.png");
}

TEST_F(AppLockDisplay, OverALiveStreamTheLockAndTheVeilHideTheMacsPicture) {
    ASSERT_NO_FATAL_FAILURE(stream());

    // Kept to compare after the unlock: the focus has to return to this very item, not just to
    // something on the stream screen.
    QQuickItem* focused = window()->activeFocusItem();
    ASSERT_TRUE(focused) << "the stream screen has the keyboard";
    lock().lockNow();
    ASSERT_TRUE(shows("appLockPrompt")) << "locking at once asks at once";
    shot("app-lock-dark.png");

    // Keys go to the prompt, not to the Mac; the right password gives the stream back.
    type(account->password);
    ASSERT_TRUE(waitFor([&] { return !lock().isLocked(); }));
    EXPECT_TRUE(waitFor([&] { return item("appLockOverlay") == nullptr; }));
    EXPECT_TRUE(session().connected());
    EXPECT_TRUE(waitFor([&] { return window()->activeFocusItem() == focused; })) << "the keyboard goes back";
    // The pointer over the picture may move the Mac's; no key or text may go.
    int typed = 0;
    // The whole record is read, from the host's start, so the password typed at launch is covered
    // too. Input entries with neither key nor text, such as pointer moves, are not counted.
    for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
        if (line.value("kind", "") == "input" && (line["payload"].contains("key") || line["payload"].contains("text"))) ++typed;
    EXPECT_EQ(typed, 0) << "no key of the password reached the Mac";

    // Another program in front: the veil alone, without the notice.
    lock().handleScenePhase(ScenePhase::inactive);
    ASSERT_TRUE(shows("appLockVeil"));
    EXPECT_FALSE(item("appLockNotice"));
    shot("app-lock-veil-dark.png");
    lock().handleScenePhase(ScenePhase::active);
    EXPECT_TRUE(waitFor([&] { return item("appLockOverlay") == nullptr; }));
    EXPECT_FALSE(lock().isLocked()) << "inactive alone never locks";
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

TEST_F(AppLockDisplay, WhileLockedNoMenuShortcutPenFingerOrKeyGetsPastTheLock) {
    stream();
    auto* bar = item("menuBar");
    ASSERT_TRUE(bar);
    QQuickItem* file = nullptr;
    ASSERT_TRUE(waitFor([&] { return (file = findText(bar, "File")) != nullptr; })) << "the Mac's menus are in the menu bar";
    // Taken while unlocked and reused twice: under the lock a click here must open nothing, and
    // after the unlock it must open the menu.
    const QPoint fileAt = centre(file);
    lock().lockNow();
    ASSERT_TRUE(shows("appLockPrompt"));
    // Counted once the prompt is up, so that only what the host records from here on is held
    // against the lock.
    const std::size_t before = testing::hostRecord(record()).size();
    shot("app-lock-menu-bar-dark.png");

    // The menu bar, the app's shortcuts and every way of input at the picture.
    QTest::mouseClick(window(), Qt::LeftButton, {}, fileAt);
    QTest::qWait(300);
    EXPECT_EQ(openPopups(), 0) << "the menu bar takes no click";
    for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        // Injected at the platform level, so the key takes the path of a real one, shortcuts
        // included. The flush delivers the press before the release is queued.
        QWindowSystemInterface::handleExtendedKeyEvent(window(), type, Qt::Key_N, Qt::ControlModifier, 49 + 8, 'n', 0x4,
                                                       QString(QChar(0x0e)));
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    QTest::qWait(300);
    EXPECT_EQ(windows->count(), 1u) << "Ctrl+N opens no window";
    const QPoint middle(window()->width() / 2, window()->height() / 2 + 60);
    QTest::mouseMove(window(), middle);
    QTest::mouseClick(window(), Qt::LeftButton, {}, middle);
    QTest::mouseClick(window(), Qt::RightButton, {}, middle + QPoint(30, 0));
    // Static because Qt keeps the registered device for the life of the process; it must be
    // registered before it sends events.
    static QPointingDevice* pen = [] {
        auto* device = new QPointingDevice("lock pen", 4402, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                                           QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
        QWindowSystemInterface::registerInputDevice(device);
        return device;
    }();
    // Eleven pen events: steps 0 to 9 press and drag from the middle to (+36, +18) at pressure
    // 0.7, and step 10 lifts at (+40, +20) with no button and no pressure.
    for (int i = 0; i <= 10; ++i) {
        const QPointF p = middle + QPointF(4 * i, 2 * i);
        QWindowSystemInterface::handleTabletEvent(window(), pen, p, window()->mapToGlobal(p), i < 10 ? Qt::LeftButton : Qt::NoButton,
                                                  i < 10 ? 0.7 : 0, 0, 0, 0, 0, 0);
        QWindowSystemInterface::flushWindowSystemEvents();
        QTest::qWait(16);
    }
    static QPointingDevice* screen = QTest::createTouchDevice();
    // Each statement's temporary sequence sends its event when it is destroyed, so this is a
    // press, a move and a release of two fingers 80 pixels apart, dragged 40 pixels down.
    QTest::touchEvent(window(), screen).press(0, middle).press(1, middle + QPoint(80, 0));
    QTest::touchEvent(window(), screen).move(0, middle + QPoint(0, 40)).move(1, middle + QPoint(80, 40));
    QTest::touchEvent(window(), screen).release(0, middle + QPoint(0, 40)).release(1, middle + QPoint(80, 40));
    for (const char c : std::string("abc")) QTest::keyClick(window(), c);
    // Anything that slipped through needs time to reach the host and its record; read at once, the
    // record could look empty too early.
    QTest::qWait(600);

    const auto lines = testing::hostRecord(record());
    std::vector<std::string> through;
    for (std::size_t i = before; i < lines.size(); ++i) {
        const auto kind = lines[i].value("kind", "");
        // Only kinds that carry a user's action count, since the running stream may add other
        // entries meanwhile.
        if (kind == "input" || kind == "gesture" || kind == "pressMenuItem" || kind == "selectSource" || kind == "windowCommand" ||
            kind == "toviAnnotation")
            through.push_back(kind);
    }
    EXPECT_TRUE(through.empty()) << through.size() << " reached the Mac, the first " << (through.empty() ? "" : through.front());
    EXPECT_TRUE(lock().isLocked());

    // Unlocked, the menu bar works again; a menu open when the lock comes goes with it.
    if (auto* field = item("appLockPassword")) field->setProperty("text", QString()); // the keys typed above
    // The input above may have ended the question; if so it is asked again, or type() would wait
    // in vain.
    if (!prompt().property("asking").toBool()) click("appLockUnlock");
    type(account->password);
    ASSERT_TRUE(waitFor([&] { return !lock().isLocked(); }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, fileAt);
    ASSERT_TRUE(waitFor([&] { return openPopups() == 1; })) << "the Mac's File menu opens";
    lock().lockNow();
    ASSERT_TRUE(shows("appLockPrompt"));
    EXPECT_TRUE(waitFor([&] { return openPopups() == 0; })) << "no menu stays open over the lock";
}

// The lock is decided on the return, not by a timer while away: with a grace of 1 s, 1.3 s off the
// screen leaves it open, and it closes once the window is back and active.
TEST_F(AppLockDisplay, AWindowTakenOffTheScreenPastTheGracePeriodAsksAgainOnItsReturn) {
    type(account->password);
    ASSERT_TRUE(waitFor([&] { return !lock().isLocked(); }));
    lock().setGraceSeconds(1);
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));

    // The desktop unmaps the window (as minimising or hiding it does) and maps it again later.
    xcb_connection_t* desktop = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(desktop));
    const auto id = static_cast<xcb_window_t>(window()->winId());
    xcb_unmap_window(desktop, id);
    // xcb buffers requests, so without the flush the unmap might not be sent and the wait below
    // would time out.
    xcb_flush(desktop);
    ASSERT_TRUE(waitFor([&] { return !window()->isExposed(); })) << "the window left the screen";
    // Starts only after the window has lost its exposure, so the full 1300 ms count as time away,
    // past the 1000 ms of grace.
    QTest::qWait(1300);
    EXPECT_FALSE(lock().isLocked()) << "nothing locks while away";
    xcb_map_window(desktop, id);
    xcb_flush(desktop);
    ASSERT_TRUE(waitFor([&] { return window()->isExposed(); }));
    // Mapping alone need not give the window the keyboard, so it is activated explicitly, as a
    // user coming back to it would.
    window()->requestActivate();
    EXPECT_TRUE(waitFor([&] { return lock().isLocked(); })) << "back after more than the grace period: locked";
    EXPECT_TRUE(shows("appLockPrompt")) << "and the password is asked for";
    xcb_disconnect(desktop);
}

} // namespace
} // namespace tovi
