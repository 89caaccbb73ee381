// Sessions of the program's windows with one Mac, on a display against the reference host: a
// second window reaches the Mac the first one streams, by a tap and for files only.

#include "AppDisplayFixture.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

TEST_F(AppDisplay, ASecondWindowReachesTheMacTheFirstOneStreams) {
    startHost({"--open-door"});
    start();
    const QString rowID = saveHostMac();
    click("deviceRow:" + rowID);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    ASSERT_TRUE(livePicture());

    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window(1)));
    click("deviceRow:" + rowID, 1);
    EXPECT_TRUE(waitFor([&] { return session(1).connected(); }, 30'000)) << session(1).statusText().toStdString();
    shot("app-second-window.png", 1);
    EXPECT_TRUE(livePicture(1));
    EXPECT_TRUE(session().connected()) << "the first window streams on";

    // Files only from the second window, while the first still streams.
    session(1).disconnect();
    ASSERT_TRUE(waitFor([&] { return !session(1).connected(); }));
    session(1).menuAction(rowID, "files", "");
    EXPECT_TRUE(shows("filesOnlyPanel", 1)) << session(1).statusText().toStdString();
    EXPECT_TRUE(session().connected());
}

TEST_F(AppDisplay, ASecondWindowReachesAMacPairedByLinkWhileTheFirstStreams) {
    startHost();
    start();
    windows->open(QUrl(QString::fromStdString(link)));
    click("linkPair");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window(1)));
    const QString rowID = "remote:" + QString::fromStdString(macID);
    click("deviceRow:" + rowID, 1);
    EXPECT_TRUE(waitFor([&] { return session(1).connected(); }, 30'000)) << session(1).statusText().toStdString();
    EXPECT_TRUE(session().connected()) << "the first window streams on";
}

} // namespace
} // namespace tovi
