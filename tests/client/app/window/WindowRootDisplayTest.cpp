// A window's root as a person meets it, on a display without a host: a shortcut file of a saved
// Mac asks before it dials and "取消" dials nothing, any other shortcut only informs; a window shown
// again after this computer's key went keeps the saved Macs everywhere, marked for pairing again;
// a later start of the program brings the focused window forward.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>

#include <QtQml/QQmlExtensionPlugin>

#include "AppUnderTest.h"
#include "session/StreamClient.h"
#include "tovi/identity/MacID.h"

// QML modules linked in statically are not found by the engine unless their plugin classes are
// imported by name in the program.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

// Each test gets an application with one saved Mac, "Studio", already shown as an away row. The
// folder name contains the process id, so test programs running at the same time do not share a
// store or a key file.
struct WindowRootDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-window-root-" + std::to_string(::getpid()));
    std::unique_ptr<testing::AppUnderTest> app;
    const std::string studioID = MacID::make(Bytes(32, 1));
    // The item name is "deviceRow:" plus the row's id, and an away row's id is "remote:" plus the
    // macID.
    const QString studio = "deviceRow:remote:" + QString::fromStdString(studioID);

    // The order matters: the application is made first, then the Mac is stored, then the program
    // starts, so the first window already finds the Mac. The display is checked before all of it,
    // so that a missing one fails with this message.
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        app = std::make_unique<testing::AppUnderTest>(folder);
        app->makeApplication();
        SavedMac mac;
        mac.macID = studioID;
        // 43 characters is the length of a 32-byte value in unpadded Base64URL, so the text has
        // the form of a real fingerprint.
        mac.fingerprint = std::string(43, 'A');
        mac.name = "Studio";
        mac.pairedAt = 1;
        // The function gets the present list and returns the new one; ignoring its argument
        // replaces whatever was stored with this one Mac.
        app->store->updateSavedMacs([&](const std::vector<SavedMac>&) { return std::optional(std::vector<SavedMac>{mac}); });
        app->start();
        ASSERT_TRUE(app->shows(studio));
    }
    // The application goes before its folder, so nothing it owns still works on files that are
    // being deleted. This also holds when SetUp stopped early and app is still null.
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(folder);
    }

    // Opens a shortcut file holding `macID`, as the system hands one to the program.
    void openShortcut(const std::string& macID) {
        const auto file = folder / ("Velnor Tovi - " + macID + ".velnortovi");
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is complete before the program is asked to open it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << macID;
        app->windows->open(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    // The item has to exist, because the result of item() is used directly. Callers first assert
    // that the alert, or the optional item itself, is there.
    QString text(const QString& name) const { return app->item(name)->property("text").toString(); }
};

TEST_F(WindowRootDisplay, AShortcutOfASavedMacAsksBeforeItDialsAndAnyOtherOnlyInforms) {
    openShortcut(studioID);
    ASSERT_TRUE(app->shows("shortcutAlert"));
    EXPECT_EQ(text("shortcutTitle"), "連線到 Studio？");
    EXPECT_FALSE(app->item("shortcutMessage")) << "the saved Mac's form has no message";
    ASSERT_TRUE(app->item("shortcutDial"));
    EXPECT_EQ(text("shortcutDial"), "透過 Tailscale 連線");
    EXPECT_EQ(text("shortcutClose"), "取消");
    app->shot("window-shortcut-alert.png");
    // Taken while the alert is open and before any button. It serves twice: after closing, the
    // text must still equal it; after dialling, it must differ.
    const auto idle = app->session().statusText();
    ASSERT_TRUE(app->click("shortcutClose"));
    EXPECT_TRUE(app->gone("shortcutAlert"));
    EXPECT_EQ(app->session().statusText(), idle) << "取消 never dials";

    // Closing ended the first alert, so the same file is opened again to reach the other button.
    // No host answers here, so a changed status text is taken as the sign of a dial, not a
    // connection.
    openShortcut(studioID);
    ASSERT_TRUE(app->click("shortcutDial"));
    EXPECT_TRUE(app->gone("shortcutAlert"));
    EXPECT_NE(app->session().statusText(), idle) << "the dial started";

    // A shortcut of a Mac that is not saved: a notice with its message and one "好".
    openShortcut(MacID::make(Bytes(32, 2)));
    // Built from 32 bytes of 2 where Studio's id comes from 32 bytes of 1: a well-formed id that
    // is missing from the store. The refusal is thus about the Mac not being saved, not about a
    // broken file.
    ASSERT_TRUE(app->shows("shortcutAlert"));
    EXPECT_EQ(text("shortcutTitle"), "裝置捷徑");
    ASSERT_TRUE(app->item("shortcutMessage"));
    EXPECT_EQ(text("shortcutMessage"), "這個捷徑的 Mac 尚未配對或已更換身分，請先重新配對。");
    EXPECT_FALSE(app->item("shortcutDial"));
    EXPECT_EQ(text("shortcutClose"), "好");
    app->shot("window-shortcut-notice.png");
    ASSERT_TRUE(app->click("shortcutClose"));
    EXPECT_TRUE(app->gone("shortcutAlert"));
}

TEST_F(WindowRootDisplay, AWindowShownAgainAfterTheKeyWentKeepsTheSavedMacsEverywhereForPairingAgain) {
    ASSERT_TRUE(app->windows->newWindow());
    auto* second = app->windows->session(1);
    // The second window must have its row before the key is removed. Otherwise the later check
    // could not tell a row that was kept from one that had not arrived yet.
    ASSERT_TRUE(waitFor([&] { return second->macRows().size() == 1; }));
    // The key file goes first and appear() follows, because showing the window is what checks the
    // key. The store is read right after appear(), with no wait between, so the mark has to be
    // stored by the time it returns.
    std::filesystem::remove(folder / "device.key");
    app->session().appear();
    ASSERT_EQ(app->store->savedMacs().size(), 1u) << "stored";
    EXPECT_EQ(app->store->savedMacs().front().revoked, true) << "marked as no longer knowing this computer";
    EXPECT_TRUE(app->shows(studio)) << "its row stays";
    ASSERT_EQ(second->macRows().size(), 1) << "the other window follows";
    EXPECT_TRUE(second->macRows().front().toMap().value("needsPairing").toBool());
    ASSERT_EQ(app->session().client().savedMacs().size(), 1u);
    EXPECT_EQ(app->session().client().savedMacs().front().revoked, true);
}

TEST_F(WindowRootDisplay, AWindowsFirstShowingChecksTheKeyOnce) {
    // The device key behind a store that counts its probes.
    struct CountingStore final : KeyStore {
        explicit CountingStore(std::filesystem::path file) : file(std::move(file)) {}
        // Probes are counted and each call, probes included, is passed on to the real file store,
        // so the identity behaves as it would without the counter.
        std::int32_t call(Mode mode, KeyHandle* key) override {
            if (mode == Mode::probe) ++probes;
            return file.call(mode, key);
        }
        FileKeyStore file;
        // Atomic, so that a probe may come from another thread while the test reads the count.
        std::atomic<int> probes = 0;
    };
    auto keys = std::make_shared<CountingStore>(folder / "device.key");
    auto identity = std::make_shared<DeviceIdentity>(keys);
    // A second set of windows beside the fixture's own, sharing its store, so Studio is there as
    // well. Sessions made here receive the one counted identity, and settings go to /dev/null,
    // which reads as empty and keeps nothing.
    AppWindows windows(*app->store, {[identity] {
                                         auto environment = SessionEnvironment::desktop();
                                         environment.identity = identity;
                                         environment.settingsFile = "/dev/null";
                                         return environment;
                                     },
                                     std::make_shared<ThreadScheduler>("test.pairing"), "Test Computer"});
    ASSERT_TRUE(windows.newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.window(0)));
    EXPECT_TRUE(waitFor([&] { return windows.session(0)->macRows().size() == 1; })) << "the saved Mac stays";
    // The count is read once the window is exposed and its row is there. Exactly 1 is asked for: 0
    // would mean the key was not checked, 2 that one showing checked it twice.
    EXPECT_EQ(keys->probes, 1) << "one showing, one launch check";
}

TEST_F(WindowRootDisplay, ALaterStartBringsTheFocusedWindowForward) {
    app->window()->showMinimized();
    // Minimising takes effect some time after the call. Without this wait the check after
    // bringForward() could pass at once on a window that had not been minimised yet.
    ASSERT_TRUE(waitFor([&] { return (app->window()->windowStates() & Qt::WindowMinimized) != 0; }));
    app->windows->bringForward();
    EXPECT_TRUE(waitFor([&] { return (app->window()->windowStates() & Qt::WindowMinimized) == 0; }));
    EXPECT_TRUE(app->window()->isVisible());
}

} // namespace
} // namespace tovi
