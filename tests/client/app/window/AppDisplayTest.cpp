// The program's windows as a person meets them, on a display against the reference host: a
// pairing link opened at start shows its confirmation; one click pairs and the live picture
// follows; a second window pairs nothing away from the first; after a new start the Mac is still
// saved and its row dials pinned to the saved key; view-only shows the picture under its header.
// Each screen is saved to build/screenshots/ for review.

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

#include "AppWindows.h"
#include "ToviAppLockController.h"
#include "ToviStyle.h"
#include "WindowSession.h"
#include "connect/KeyStore.h"
#include "connect/store/SavedMacStore.h"
#include "session/StreamClient.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "testing/QuickItems.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::findItem;
using testing::waitFor;

// How many of the picture's sampled pixels differ between two grabs: the host's square moves.
int changedPixels(const QImage& a, const QImage& b) {
    int changed = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); y += 4)
        for (int x = 0; x < std::min(a.width(), b.width()); x += 4)
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    return changed;
}

struct AppDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-app-display-" + std::to_string(::getpid()));
    std::filesystem::path shots = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
    std::unique_ptr<testing::Program> host;
    std::string link, macID;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<SavedMacStore> store;
    std::unique_ptr<AppWindows> windows;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(shots);
        host = std::make_unique<testing::Program>(std::vector<std::string>{
            "--listen", "127.0.0.1:0", "--no-bonjour", "--size", "640x400", "--fps", "15", "--state",
            (folder / "host").string(), "--record", (folder / "host.jsonl").string()});
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        const auto found = host->await(std::regex(R"(pairing link: (\S+))"));
        ASSERT_TRUE(key && found);
        macID = MacID::make(*Base64URL::decode((*key)[1].str()));
        link = (*found)[1].str();
        static int argc = 1;
        static char name[] = "app_AppDisplayTest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        static const bool styled = [] {
            QQuickStyle::setStyle("Basic");
            return true;
        }();
        (void)styled;
        ToviStyle::registerFont();
    }
    void TearDown() override {
        windows.reset();
        store.reset();
        app.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // A start of the program over this test's settings and device key.
    void start() {
        windows.reset();
        store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
        auto identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>(folder / "device.key"));
        const auto settings = (folder / "settings.conf").string();
        // The lock switch is read from this test's settings, never from the user's own.
        ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
        windows = std::make_unique<AppWindows>(*store, AppWindows::Seams{[identity, settings] {
                                                                             auto environment = SessionEnvironment::desktop();
                                                                             environment.identity = identity;
                                                                             environment.settingsFile = settings;
                                                                             return environment;
                                                                         },
                                                                         std::make_shared<ThreadScheduler>("test.pairing"),
                                                                         "Display Computer"});
        ASSERT_TRUE(windows->newWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows->window(windows->count() - 1)));
    }
    QQuickWindow* window(std::size_t i = 0) const { return windows->window(i); }
    WindowSession& session(std::size_t i = 0) const { return *windows->session(i); }

    void click(const QString& name, std::size_t i = 0, Qt::MouseButton button = Qt::LeftButton) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = findItem(window(i)->contentItem(), name)) != nullptr; })) << name.toStdString();
        const auto centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window(i), button, {}, centre);
    }
    bool shows(const QString& name, std::size_t i = 0) {
        return waitFor([&] { return findItem(window(i)->contentItem(), name) != nullptr; });
    }
    QImage shot(const std::string& file, std::size_t i = 0) {
        QTest::qWait(300);
        const auto image = window(i)->grabWindow();
        image.save(QString::fromStdString((shots / file).string()));
        return image;
    }
    bool livePicture(std::size_t i = 0) {
        if (!waitFor([&] { return session(i).client().videoSize().width() > 0; })) return false;
        QTest::qWait(800);
        const auto first = window(i)->grabWindow();
        QTest::qWait(700);
        return changedPixels(first, window(i)->grabWindow()) > 20;
    }
};

TEST_F(AppDisplay, PairByTheOpenedLinkSeeThePictureThenStartAgainWithTheMacStillSaved) {
    start();
    EXPECT_EQ(session().content(), "connect");
    shot("app-connect-empty.png");
    windows->open(QUrl(QString::fromStdString(link)));
    ASSERT_TRUE(shows("linkConfirmation")) << "an opened link asks first";
    shot("app-link-confirmation.png");
    EXPECT_EQ(store->savedMacs().size(), 0u) << "nothing is paired before the click";

    click("linkPair");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString()
                                                                          << " / " << session().pairingText().toStdString();
    EXPECT_TRUE(host->await(std::regex("paired with Display Computer by qr")));
    ASSERT_EQ(store->savedMacs().size(), 1u);
    EXPECT_EQ(store->savedMacs()[0].macID, macID);
    EXPECT_TRUE(shows("streamScreen"));
    EXPECT_TRUE(livePicture()) << "the host's square moves";
    shot("app-stream.png");

    // The pairing overlay over the stream asks the Mac once, and Esc takes it away.
    window()->setProperty("pairingOverlay", true);
    ASSERT_TRUE(shows("pairingOverlay"));
    EXPECT_TRUE(waitFor([&] {
        const auto kinds = testing::recordedKinds((folder / "host.jsonl").string());
        return std::count(kinds.begin(), kinds.end(), "pairingWanted") == 1;
    })) << "one ask per presentation";
    shot("app-pairing-overlay.png");
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "pairingOverlay") == nullptr; }));
    EXPECT_FALSE(window()->property("pairingOverlay").toBool());
    EXPECT_TRUE(session().connected());

    // A second window: its own session, on the connect screen, with the saved Mac listed.
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window(1)));
    const QString row = "deviceRow:remote:" + QString::fromStdString(macID);
    ASSERT_TRUE(shows(row, 1));
    EXPECT_EQ(session(1).content(), "connect");
    EXPECT_EQ(session(1).pairingKind(), "idle");
    EXPECT_TRUE(session(0).connected()) << "the second window takes nothing from the first";
    shot("app-connect-saved.png", 1);

    // A new start: the Mac is still saved and its row dials pinned to the saved key.
    start();
    ASSERT_EQ(windows->count(), 1u);
    ASSERT_EQ(store->savedMacs().size(), 1u);
    ASSERT_TRUE(shows(row));

    // The row's menu, and a nickname given through it.
    click(row, 0, Qt::RightButton);
    auto menuOpen = [&] {
        auto* rowItem = findItem(window()->contentItem(), row);
        auto* menu = rowItem ? rowItem->findChild<QObject*>("deviceMenu") : nullptr;
        return menu && menu->property("opened").toBool() ? menu : nullptr;
    };
    ASSERT_TRUE(waitFor(menuOpen));
    shot("app-device-menu.png");
    QMetaObject::invokeMethod(menuOpen(), "close");
    EXPECT_TRUE(waitFor([&] { return !menuOpen(); }));
    session().renameMac(QString::fromStdString(macID), "  Office\t");
    EXPECT_TRUE(waitFor([&] { return session().macRows().value(0).toMap().value("name") == "Office"; }));
    EXPECT_EQ(windows->session(0)->shownName(QString::fromStdString(macID)), "Office");

    click(row);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000)) << session().statusText().toStdString();
    EXPECT_TRUE(livePicture());

    // View-only: the next session shows the picture under its header.
    session().disconnect();
    ASSERT_TRUE(shows("connectScreen"));
    click("viewOnlySwitch");
    EXPECT_TRUE(session().viewOnly());
    ASSERT_TRUE(shows(row));
    click(row);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000));
    ASSERT_TRUE(shows("viewOnlyScreen"));
    EXPECT_TRUE(livePicture());
    shot("app-view-only.png");
    click("endViewing");
    EXPECT_TRUE(waitFor([&] { return !session().connected(); }));
    EXPECT_TRUE(shows("connectScreen"));
}

TEST_F(AppDisplay, TypedPairingProblemsStandBesideTheirFields) {
    start();
    click("tovi.addMac");
    ASSERT_TRUE(shows("addMacCard"));
    click("pairButton");
    ASSERT_TRUE(shows("problemLine"));
    EXPECT_EQ(session().pairingKind(), "failed");
    EXPECT_EQ(session().problemGroup(), "address");
    shot("app-add-mac-problem.png");
    click("addCancel");
    EXPECT_TRUE(shows("welcomeCard"));
    EXPECT_EQ(session().pairingKind(), "idle");
}

} // namespace
} // namespace tovi
