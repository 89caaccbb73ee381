// Waking and forgetting saved Macs on the connect screen, in the program's window on a display:
// the wake menu lists the saved Mac that is not found now (its away row is no finding) and, like
// the row's context menu, hands its hardware addresses and LAN hints to the window's sender and
// reports the outcome in the status line; forgetting asks first. The sender is the test's own, so
// nothing is broadcast. Screenshots in build/screenshots/.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <filesystem>

#include "AppUnderTest.h"
#include "connect/SavedMacs.h"
#include "testing/TestKeys.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

// The fixture runs the real windows and QML in this process and swaps in a lambda as the wake
// sender, which records its arguments in `calls` and returns `answer`. Each test drives the screen
// with synthetic mouse clicks on items found by object name or button text, then checks what came
// out: the recorded calls, the session's status text or the store's list. Because the screens
// react through the event loop, lookups and most results are polled. SetUp puts one Mac into the
// store after the window is up, and both tests start from that row.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::findItem;
using testing::waitFor;

struct AppWake : ::testing::Test {
    // The process id keeps test processes running at the same time out of each other's settings
    // and key; TearDown deletes the folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-app-wake-" + std::to_string(::getpid()));
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<SavedMacStore> store;
    std::unique_ptr<AppWindows> windows;
    struct Call {
        std::vector<std::string> macs, hints;
    };
    // One entry per call of the sender, oldest first, with the strings exactly as the window
    // passed them.
    std::vector<Call> calls;
    // The sender's return value, read at the moment of each call, so a test can change it between
    // two clicks. Here 2 leads to the "sent" status and 0 to the "could not send" one.
    int answer = 2;
    const Bytes fingerprint = fixtures::fromHex(fixtures::deviceFingerprintHex);
    // Must stay declared below `fingerprint`: members are initialized in declaration order, and
    // the id is computed from those bytes.
    const std::string macID = MacID::make(fingerprint);

    void SetUp() override {
        // A failed assertion in SetUp skips the test body, but TearDown still runs, so it has to
        // cope with members that were never made.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::filesystem::create_directories(folder);
        app = testing::programApplication();
        const auto settings = (folder / "settings.conf").string();
        store = std::make_unique<SavedMacStore>(QString::fromStdString(settings));
        // Comes before the windows are made, so that the lock controller reads this folder's
        // settings.
        ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
        auto identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>(folder / "device.key"));
        AppWindows::Seams seams{[identity, settings] {
                                    auto environment = SessionEnvironment::desktop();
                                    environment.identity = identity;
                                    environment.settingsFile = settings;
                                    return environment;
                                },
                                std::make_shared<ThreadScheduler>("test.pairing"), "Wake Computer", {},
                                [this](const std::vector<std::string>& macs, const std::vector<std::string>& hints) {
                                    // Copies both lists, since the references are only good during
                                    // the call. The captured `this` stays valid because TearDown
                                    // destroys the windows while the fixture still exists.
                                    calls.push_back({macs, hints});
                                    return answer;
                                }};
        windows = std::make_unique<AppWindows>(*store, std::move(seams));
        ASSERT_TRUE(windows->newWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        // Saved once the launch check has looked for the device key (a start without one that
        // finds saved Macs forgets them).
        QTest::qWait(200);
        SavedMac mac;
        mac.macID = macID;
        mac.fingerprint = Base64URL::encode(fingerprint);
        mac.name = "Studio";
        mac.recognitionKey = Base64URL::encode(Bytes(32, 7));
        mac.addresses = {MacAddress{"100.101.1.2", std::nullopt, "vpn", ""}, MacAddress{"192.168.20.7", std::nullopt, "lan", ""}};
        mac.typedAddresses = std::vector<MacAddress>{MacAddress{"10.0.1.9", std::nullopt, "lan", ""}};
        // Two different spellings, to show that hardware addresses reach the sender unchanged and
        // in this order.
        mac.macAddresses = std::vector<std::string>{"aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-00"};
        store->updateSavedMacs([&](const std::vector<SavedMac>& list) { return std::optional(SavedMacs::adding(mac, list)); });
    }
    void TearDown() override {
        // Users go before what they use: the windows hold a reference to the store, and Qt Quick
        // objects must be gone before the application object.
        windows.reset();
        store.reset();
        app.reset();
        std::filesystem::remove_all(folder);
    }
    QQuickWindow* window() const { return windows->window(0); }
    WindowSession& session() const { return *windows->session(0); }
    // Polls until the item turns up and returns null on timeout, so callers check the result. For
    // an item that should be absent it would use up the whole wait.
    QQuickItem* find(const QString& name) {
        QQuickItem* item = nullptr;
        waitFor([&] { return (item = findItem(window()->contentItem(), name)) != nullptr; });
        return item;
    }
    // Depth-first search that skips hidden subtrees. Only buttons match, so a plain label with the
    // same text is passed over.
    static QQuickItem* findText(QQuickItem* item, const QString& text) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->property("text").toString() == text && item->inherits("QQuickAbstractButton")) return item;
        for (auto* child : item->childItems())
            if (auto* found = findText(child, text)) return found;
        return nullptr;
    }
    void clickItem(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window(), button, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void click(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
        auto* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::qWait(100);
        // Looked up again because events ran during the wait, and a row rebuilt meanwhile would
        // leave the first pointer dangling.
        clickItem(find(name), button);
    }
    void clickText(const QString& text) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = findText(window()->contentItem(), text)) != nullptr; })) << text.toStdString();
        QTest::qWait(150); // a menu that just opened is still sliding in
        clickItem(findText(window()->contentItem(), text));
    }
    void shot(const std::string& file) {
        QTest::qWait(300);
        const auto shots = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        window()->grabWindow().save(QString::fromStdString((shots / file).string()));
    }
};

TEST_F(AppWake, TheWakeMenuAndTheRowMenuWakeTheSavedMacAndSayWhetherPacketsLeft) {
    // The saved Mac's away row comes after the first seconds of searching; it is not a finding.
    const QString row = "deviceRow:remote:" + QString::fromStdString(macID);
    ASSERT_TRUE(find(row));
    ASSERT_TRUE(find("wakeMenuButton"));
    click("wakeMenuButton");
    shot("connect-wake-menu.png");
    clickText("喚醒 Studio");
    // Checked without polling: the sender has to be called while the click is being handled. The
    // status text may follow later, so it is awaited.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].macs, (std::vector<std::string>{"aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-00"}));
    EXPECT_EQ(calls[0].hints, (std::vector<std::string>{"192.168.20.7", "10.0.1.9"})) << "LAN hosts, saved then typed";
    ASSERT_TRUE(waitFor([&] { return session().statusText() == "已送出區域網路喚醒封包給 Studio（僅同區域網路有效）。"; }))
        << session().statusText().toStdString();
    // The session's text was checked above; this checks that the visible line shows it too.
    auto* status = find("statusLine");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->property("text").toString(), "已送出區域網路喚醒封包給 Studio（僅同區域網路有效）。");

    // From the row's menu; nothing left this time.
    answer = 0;
    click(row, Qt::RightButton);
    clickText("喚醒 Mac (WoL)");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].macs, calls[0].macs);
    ASSERT_TRUE(waitFor([&] { return session().statusText() == "無法送出喚醒封包給 Studio。"; }));
    shot("connect-wake-status.png");
}

TEST_F(AppWake, ForgettingASavedMacAsksFirst) {
    const QString row = "deviceRow:remote:" + QString::fromStdString(macID);
    ASSERT_TRUE(find(row));
    click(row, Qt::RightButton);
    clickText("忘記 Studio");
    auto* title = find("forgetTitle");
    ASSERT_TRUE(title) << "a confirmation comes first";
    EXPECT_EQ(title->property("text").toString(), "要忘記「Studio」嗎？");
    EXPECT_EQ(store->savedMacs().size(), 1u);
    shot("connect-forget-confirmation.png");
    click("forgetCancel");
    // Uses findItem directly, because `find` would wait for the title to appear rather than to go
    // away.
    ASSERT_TRUE(waitFor([&] { return !findItem(window()->contentItem(), "forgetTitle"); }));
    EXPECT_EQ(store->savedMacs().size(), 1u) << "cancelled: the Mac stays";

    QTest::qWait(400); // the card fades out before the row takes clicks again
    click(row, Qt::RightButton);
    clickText("忘記 Studio");
    click("forgetConfirm");
    ASSERT_TRUE(waitFor([&] { return store->savedMacs().empty(); }));
    EXPECT_TRUE(waitFor([&] { return !findItem(window()->contentItem(), row); }));
    // Right-clicking and forgetting must not send a wake packet along the way.
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace tovi
