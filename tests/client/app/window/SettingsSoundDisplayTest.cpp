// The settings panel's sound rows on a display against the reference host and the private sound
// server: "播放 Mac 聲音" plays the Mac's sine into the null sink (heard on its monitor) and mutes
// the Mac meanwhile; switching it off stops the sound and unmutes the Mac, and the rows stay for
// switching it on again.

#include "SettingsPanelFixture.h"

#include <cstdio>
#include <cstdlib>

#include "MediaTestSupport.h"
#include "qtsupport/QtMainScheduler.h"
#include "tovi/media/ToviDesktopMedia.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

constexpr double tone = 440;         // the reference host's sound
constexpr std::size_t span = 9600; // 0.2 s at 48 kHz

TEST_F(SettingsPanel, TheSoundRowsPlayTheMacHereAndMuteItMeanwhile) {
    if (!testing::soundServer()) GTEST_SKIP() << "no sound server (run through scripts/test.sh, which starts one)";
    ASSERT_NO_FATAL_FAILURE(openPanel());
    auto* panel = session().settingsPanel();
    ASSERT_TRUE(waitFor([&] { return panel->property("sound").toMap().value("muteShown").toBool(); }));

    testing::Heard sink(48000);
    auto main = std::make_shared<QtMainScheduler>();
    auto monitor = ToviDesktopMedia::micCaptures(main, QString("ToviLoopback"))();
    std::optional<std::string> monitorError;
    monitor->start([&](Bytes chunk) { sink.add(chunk); }, [&](std::string text) { monitorError = text; });
    ASSERT_TRUE(waitFor([&] { return sink.count() >= 2 * span || monitorError; }, 5000)) << "the monitor records";
    ASSERT_FALSE(monitorError) << *monitorError;
    EXPECT_LT(sink.amplitude(tone, span), 0.05) << "no tone before listening";

    clickIn("listenToHost.toggle");
    EXPECT_TRUE(waitFor([&] { return sink.amplitude(tone, span) > 0.2; }, 5000))
        << "the Mac's sine reaches the sink: " << sink.amplitude(tone, span);
    EXPECT_TRUE(waitFor([&] { return panel->property("sound").toMap().value("hostMuted").toBool(); }))
        << "the Mac is muted while its sound plays here";
    ASSERT_TRUE(shows("hostMute")) << "with its own switch";
    shot("settings-sound.png");

    click("listenToHost.toggle");
    EXPECT_TRUE(waitFor([&] { return sink.amplitude(tone, span) < 0.05; }, 3000)) << "the sound stops";
    EXPECT_TRUE(waitFor([&] { return !panel->property("sound").toMap().value("hostMuted").toBool(); }))
        << "and the Mac is unmuted";

    // The Mac answered the off with its own "not sending": the rows stay, and on plays again.
    waitFor([] { return false; }, 500);
    ASSERT_TRUE(shows("listenToHost")) << "the sound rows stay offered";
    click("listenToHost.toggle");
    EXPECT_TRUE(waitFor([&] { return sink.amplitude(tone, span) > 0.2; }, 5000)) << "the sine plays again";
    click("listenToHost.toggle");
    EXPECT_TRUE(waitFor([&] { return sink.amplitude(tone, span) < 0.05; }, 3000));
    EXPECT_TRUE(waitFor([&] { return !panel->property("sound").toMap().value("hostMuted").toBool(); }));
    monitor->stop();
    std::vector<int> audio, mute;
    for (const auto& line : testing::hostRecord((folder / "host.jsonl").string())) {
        if (line.value("kind", "") == "toviAudioState") audio.push_back(line["value"].get<int>());
        if (line.value("kind", "") == "toviHostMute") mute.push_back(line["value"].get<int>());
    }
    EXPECT_EQ(audio, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(mute, (std::vector<int>{1, 0, 1, 0}));
}

} // namespace
} // namespace tovi

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Qt 6.4's PulseAudio engine can abort in its exit-time destructor once streams were used.
    std::fflush(nullptr);
    std::_Exit(status);
}
