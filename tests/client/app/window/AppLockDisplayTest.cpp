// The app lock in the program's windows, on a display: a launch with the lock on covers the
// window, asks for the account's password (checked by PAM with a test account) and keeps every
// click from the content until the right one; the header button turns the lock off. Over a live
// stream the lock and the veil hide the Mac's picture. Screenshots of both colour schemes go to
// build/screenshots/. The lock is one per process: run each case in a process of its own, as
// ctest does.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <filesystem>
#include <regex>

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

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::findItem;
using testing::waitFor;

struct AppLockDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-lock-display-" + std::to_string(::getpid()));
    std::filesystem::path shots = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
    std::unique_ptr<testing::TestAccount> account;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<SavedMacStore> store;
    std::unique_ptr<AppWindows> windows;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        account = std::make_unique<testing::TestAccount>();
        if (!account->made) GTEST_SKIP() << "making a test account needs root";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(shots);
        app = testing::programApplication();
        // The lock was left on: this launch starts locked.
        preferences->values[ToviAppLockController::enabledKey] = "true";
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
    QQuickItem* item(const QString& name) const { return findItem(window()->contentItem(), name); }
    bool shows(const QString& name) { return waitFor([&] { return item(name) != nullptr; }); }
    void click(const QString& name) {
        QQuickItem* found = nullptr;
        ASSERT_TRUE(waitFor([&] { return (found = item(name)) != nullptr; })) << name.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, {}, found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint());
    }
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
};

TEST_F(AppLockDisplay, ALaunchWithTheLockOnCoversTheWindowUntilTheAccountsPassword) {
    ASSERT_TRUE(lock().isLocked());
    ASSERT_TRUE(shows("appLockOverlay"));
    auto* overlay = item("appLockOverlay");
    const QRectF covered = overlay->mapRectToScene(QRectF(0, 0, overlay->width(), overlay->height()));
    auto* content = window()->property("contentItem").value<QQuickItem*>(); // below the menu bar
    ASSERT_TRUE(content);
    EXPECT_EQ(covered, content->mapRectToScene(QRectF(0, 0, content->width(), content->height()))) << "the whole content";
    EXPECT_EQ(covered.bottomRight(), QPointF(window()->width(), window()->height()));
    EXPECT_TRUE(shows("appLockPrompt")) << "the owner is asked at launch";
    // The lock names the desktop's own check, never another platform's.
    ASSERT_TRUE(item("appLockExplanation"));
    EXPECT_EQ(item("appLockExplanation")->property("text").toString(), "需輸入這個帳號的密碼才能檢視遠端桌面。");
    shot("app-lock-light.png");

    // A second window is under the same lock.
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows->window(1)));
    EXPECT_TRUE(waitFor([&] { return findItem(windows->window(1)->contentItem(), "appLockNotice") != nullptr; }));
    windows->window(0)->requestActivate();

    // Tab never walks the keyboard out to the content underneath.
    ASSERT_TRUE(waitFor([&] { return item("appLockPassword") && item("appLockPassword")->hasActiveFocus(); }));
    for (int i = 0; i < 4; ++i) QTest::keyClick(window(), Qt::Key_Tab);
    EXPECT_TRUE(window()->activeFocusItem() && overlay->isAncestorOf(window()->activeFocusItem()));

    // The connect screen under the lock takes no click.
    ASSERT_TRUE(item("viewOnlySwitch"));
    click("viewOnlySwitch");
    QTest::qWait(200);
    EXPECT_FALSE(session().viewOnly());

    type(account->password + "x");
    ASSERT_TRUE(waitFor([&] { return !lock().lastError().isEmpty(); }));
    EXPECT_EQ(lock().lastError(), PamOwnerAuthentication::refusedText);
    EXPECT_TRUE(lock().isLocked());
    EXPECT_TRUE(shows("appLockError"));
    EXPECT_TRUE(shows("appLockUnlock"));
    shot("app-lock-wrong-light.png");

    click("appLockUnlock");
    type(account->password);
    ASSERT_TRUE(waitFor([&] { return !lock().isLocked(); }));
    EXPECT_TRUE(lock().lastError().isEmpty());
    EXPECT_TRUE(waitFor([&] { return item("appLockOverlay") == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return findItem(windows->window(1)->contentItem(), "appLockOverlay") == nullptr; }));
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
    EXPECT_TRUE(waitFor([&] { return glyph->property("symbol").toString() == "lock.open"; }));
    EXPECT_EQ(panel->property("tone").toString(), "paper");
    EXPECT_EQ(item("appLockButton")->property("label").toString(), "開啟安全鎖");
    click("appLockButton");
    EXPECT_TRUE(lock().enabled());
    EXPECT_FALSE(lock().isLocked()) << "turning the lock on locks nothing yet";
}

TEST_F(AppLockDisplay, OverALiveStreamTheLockAndTheVeilHideTheMacsPicture) {
    auto host = std::make_unique<testing::Program>(std::vector<std::string>{
        "--listen", "127.0.0.1:0", "--no-bonjour", "--size", "640x400", "--fps", "15", "--state", (folder / "host").string(),
        "--record", (folder / "host.jsonl").string()});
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
