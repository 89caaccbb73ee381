// The screen-mirror viewer listening on this computer's VPN address: a sender joins by the
// invitation the viewer shows, and its tone plays into the private sound server's null sink
// (heard back through its loop-back input) until the person switches the sound off.
#include "MirrorDisplayFixture.h"

#include "MediaTestSupport.h"
#include "MirrorStatus.h"
#include "qtsupport/QtMainScheduler.h"
#include "tovi/media/ToviDesktopMedia.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

constexpr double tone = 440;       // the sender's sound
constexpr std::size_t span = 9600; // 0.2 s at 48 kHz

struct MirrorSound : MirrorDisplay {};

TEST_F(MirrorSound, ListeningPlaysTheJoiningSendersTone) {
    if (!testing::soundServer()) GTEST_SKIP() << "no sound server (run through scripts/test.sh, which starts one)";
    testing::Heard sink(48000);
    auto main = std::make_shared<QtMainScheduler>();
    auto monitor = ToviDesktopMedia::micCaptures(main, QString("ToviLoopback"))();
    std::optional<std::string> monitorError;
    monitor->start([&](Bytes chunk) { sink.add(chunk); }, [&](std::string text) { monitorError = text; });
    ASSERT_TRUE(waitFor([&] { return sink.count() >= 2 * span || monitorError; }, 5000)) << "the monitor records";
    ASSERT_FALSE(monitorError) << *monitorError;

    // The person opens the viewer from the app's menu and waits with sound on.
    ASSERT_TRUE(clickText("Velnor Tovi"));
    QTest::qWait(300);
    ASSERT_TRUE(clickText("觀看螢幕廣播…"));
    ASSERT_TRUE(app->shows("mirrorViewer"));
    ASSERT_TRUE(waitFor([&] { return mirror().hosts().contains(vpnAddress); })) << "the VPN address is offered";
    ASSERT_TRUE(app->click("mirrorWithAudio"));
    ASSERT_TRUE(app->click("mirrorListen"));
    ASSERT_TRUE(waitFor([&] { return !mirror().invite().isEmpty(); }));
    EXPECT_EQ(mirror().status().toStdString(), MirrorStatus::waitingForBroadcast);
    EXPECT_TRUE(mirror().invite().startsWith("av|100.64.0.9|"));
    app->shot("mirror-listening.png");

    runSender({"--join", mirror().invite().toStdString()});
    ASSERT_TRUE(statusIs(MirrorStatus::receiving));
    EXPECT_TRUE(heard("01")) << "the viewer asks for the sound";
    EXPECT_TRUE(waitFor([&] { return sink.amplitude(tone, span) > 0.2; }, 5000))
        << "the tone reaches the sink: " << sink.amplitude(tone, span);
    EXPECT_TRUE(waitFor([&] { return mirror().picture(); }));
    app->shot("mirror-listening-received.png");

    ASSERT_TRUE(app->click("mirrorPlaysAudio"));
    EXPECT_TRUE(heard("00"));
    EXPECT_TRUE(waitFor([&] { return sink.amplitude(tone, span) < 0.05; }, 3000)) << "the sound stops";
    EXPECT_FALSE(mirror().playsAudio());
    monitor->stop();
}

} // namespace
} // namespace tovi
