// A lost session of the program's window comes back by itself, on a display against the
// reference host, while another program holds the keyboard focus: the host killed, stalled or
// quitting, and back on the same port a few seconds later, whether the saved Mac is reached at
// its place or listed on the network. Nobody taps anything.

#include <algorithm>
#include <csignal>

#include "AppDisplayFixture.h"
#include "FocusThief.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

struct AppReconnect : AppDisplay {
    testing::FocusThief thief;

    // The window had the focus and lost it to another program: inactive, still shown.
    void unfocus() {
        window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        ASSERT_TRUE(thief.usable());
        thief.takeFocus();
        ASSERT_TRUE(waitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationInactive; }))
            << "another program holds the focus";
        ASSERT_TRUE(window()->isVisible());
    }
};

TEST_F(AppReconnect, ALostSessionIsDialledAgainWithoutATapWhileTheWindowHasNoFocus) {
    startHost({"--open-door"});
    start();
    const QString rowID = saveHostMac();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    click("deviceRow:" + rowID);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    EXPECT_EQ(session().visibleMacs("recent").size(), 1) << "the recent list holds the Mac just reached";
    ASSERT_NO_FATAL_FAILURE(unfocus());

    struct Loss {
        const char* what;
        int backAfterMs;
    };
    for (const Loss loss : {Loss{"killed", 4'000}, Loss{"stalled", 20'000}, Loss{"quit", 6'000}}) {
        const std::string what = loss.what;
        if (what == "killed") {
            host.reset();
        } else if (what == "stalled") {
            host->signal(SIGSTOP);
        } else {
            ASSERT_TRUE(host->stop()) << "the host says goodbye as it quits";
            host.reset();
        }
        ASSERT_TRUE(waitFor([&] { return !session().connected(); }, 15'000)) << what;
        EXPECT_TRUE(session().client().reconnectRecord()) << what << ": " << session().statusText().toStdString();
        shot("app-reconnect-" + what + ".png");
        QTest::qWait(loss.backAfterMs);
        if (host) host->signal(SIGCONT);
        else ASSERT_NO_FATAL_FAILURE(startHost({"--open-door"}, listen));
        EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive) << what;
        ASSERT_TRUE(waitFor([&] { return session().connected(); }, 60'000))
            << what << ": never dialled again; " << session().statusText().toStdString();
        EXPECT_TRUE(livePicture()) << what;
    }
}

TEST_F(AppReconnect, AMacListedOnTheNetworkIsDialledAgainAtHomeWhileTheWindowHasNoFocus) {
    startHost({"--open-door"});
    store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
    const Bytes recognition(32, 7);
    const auto seams = listingStudio(port, recognition);
    const auto settings = (folder / "settings.conf").string();
    ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
    windows = testing::programWindows(*store, folder, "Display Computer", seams);
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    saveHostMac(); // after the launch check, which finds no device key yet

    ASSERT_TRUE(shows("deviceRow:network:Studio"));
    click("deviceRow:network:Studio");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    ASSERT_TRUE(session().client().session()->route.isHome());
    // The Mac allows direct wireless from now on: its settings report puts it on the list.
    ASSERT_TRUE(waitFor([&] { return session().client().hostSettings().has_value(); }, 10'000));
    session().services().settings->changeSettings({.directWireless = true});
    const auto& remembered = store->directWirelessMacs();
    ASSERT_TRUE(waitFor([&] { return std::find(remembered.begin(), remembered.end(), "Studio") != remembered.end(); },
                        10'000));
    ASSERT_NO_FATAL_FAILURE(unfocus());

    const std::string listen = "127.0.0.1:" + std::to_string(port);
    host.reset();
    ASSERT_TRUE(waitFor([&] { return !session().connected(); }, 15'000));
    ASSERT_TRUE(session().client().reconnectRecord());
    EXPECT_TRUE(session().client().reconnectRecord()->rememberedDirect) << "lost as a Mac that allows direct wireless";
    QTest::qWait(4'000);
    ASSERT_NO_FATAL_FAILURE(startHost({"--open-door"}, listen));
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 60'000))
        << "the listed row was never dialled again; " << session().statusText().toStdString();
    EXPECT_TRUE(session().client().session()->route.isHome()) << "at home, as the row lists it";
}

} // namespace
} // namespace tovi
