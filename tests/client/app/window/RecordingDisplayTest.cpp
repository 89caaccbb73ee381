// Recording the stream in the program's window against the reference host: the settings panel's
// record button starts it, the recording bar stops it, and the movie (written in a private cache
// folder) is saved into the videos folder through the save dialog or discarded; a failed save
// keeps it offered with the reason shown; a session that ends mid-recording leaves the movie
// written so far, offered over the connect screen. Screens go to build/screenshots/.

#include <sys/stat.h>

#include "SettingsPanelFixture.h"
#include "recording/MovieProbe.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

namespace fs = std::filesystem;

struct Recording : SettingsPanel {
    fs::path cache, videos;

    void SetUp() override {
        SettingsPanel::SetUp();
        // The person's cache and videos folders, inside the test's own folder.
        cache = folder / "cache";
        videos = folder / "Videos";
        const auto config = folder / "config";
        fs::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << videos.string() << "\"\n";
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    QObject* bar() { return session().recordingBar(); }
    bool visible(const QString& name) {
        auto* found = item(name);
        return found && found->isVisible();
    }
    bool recording() { return bar()->property("recording").toBool(); }
    fs::path movie() { return bar()->property("movie").toUrl().toLocalFile().toStdString(); }
    QObject* saveDialog() {
        QObject* dialog = nullptr;
        waitFor([&] { return (dialog = window()->findChild<QObject*>("saveMovieDialog")) != nullptr; });
        return dialog;
    }
    // Records about `seconds` of the stream from the panel's button to the bar's stop.
    void record(double seconds) {
        click("recordingButton");
        ASSERT_TRUE(waitFor([&] { return recording(); }));
        ASSERT_TRUE(shows("stopRecording"));
        QTest::qWait(static_cast<int>(seconds * 1000));
        click("stopRecording");
        ASSERT_TRUE(waitFor([&] { return bar()->property("hasMovie").toBool(); }, 10'000));
    }
    void expectPlayable(const fs::path& file, std::size_t atLeast) {
        const auto probe = testing::probeMovie(file);
        ASSERT_TRUE(probe.opened) << file;
        EXPECT_EQ(probe.tracks, 1);
        EXPECT_EQ(probe.codec, AV_CODEC_ID_HEVC);
        EXPECT_GE(probe.frames(), atLeast);
        EXPECT_TRUE(probe.increasing());
        ASSERT_FALSE(probe.keys.empty());
        EXPECT_TRUE(probe.keys.front());
        EXPECT_EQ(probe.decoded, static_cast<int>(probe.frames()));
        EXPECT_EQ(probe.decodeErrors, 0);
    }
};

TEST_F(Recording, RecordStopSaveAndDiscardFromTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    click("recordingButton");
    ASSERT_TRUE(waitFor([&] { return recording(); }));
    EXPECT_EQ(item("recordingButton")->property("text").toString(), "停止錄影");
    EXPECT_EQ(item("stopRecording")->property("text").toString(), "● 停止錄影");
    QTest::qWait(1500);
    shot("recording-bar-running.png");
    click("stopRecording");
    ASSERT_TRUE(waitFor([&] { return bar()->property("hasMovie").toBool(); }, 10'000));
    ASSERT_TRUE(item("recordingButton"));
    EXPECT_FALSE(item("recordingButton")->isEnabled()) << "a waiting movie blocks a new recording";
    shot("recording-bar-finished.png");

    // Written in a folder of this account's own, never the shared temporary folder.
    const auto written = movie();
    const auto recordings = written.parent_path();
    EXPECT_EQ(recordings.filename(), "recordings");
    EXPECT_EQ(written.string().rfind(cache.string() + "/", 0), 0u) << written;
    struct stat info {};
    ASSERT_EQ(::stat(written.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_NO_FATAL_FAILURE(expectPlayable(written, 10));

    // Saving: the dialog opens in the videos folder with the movie's name; the movie moves there.
    click("saveMovie");
    auto* dialog = saveDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
    EXPECT_TRUE(fs::is_directory(videos));
    EXPECT_EQ(dialog->property("currentFolder").toUrl().toLocalFile().toStdString(), videos.string());
    // Offered under the time it was recorded, never the temporary file's bare id.
    const fs::path target = dialog->property("selectedFile").toUrl().toLocalFile().toStdString();
    EXPECT_EQ(target.parent_path(), videos);
    EXPECT_TRUE(std::regex_match(target.filename().string(), std::regex(R"(Tovi 錄影 \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mov)")))
        << target;
    shot("recording-save-dialog.png");
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitFor([&] { return !bar()->property("hasMovie").toBool(); }));
    ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    QTest::qWait(500); // the dialog's closing fade
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(written));
    ASSERT_NO_FATAL_FAILURE(expectPlayable(target, 10));
    EXPECT_FALSE(visible("saveMovie"));

    // A save that fails keeps the movie offered and says why; discarding then deletes it.
    ASSERT_NO_FATAL_FAILURE(record(1.0));
    const auto second = movie();
    EXPECT_NE(second, written);
    // (The dialog's answer: a place that cannot take it.)
    bool saved = true;
    QMetaObject::invokeMethod(bar(), "save", Q_RETURN_ARG(bool, saved),
                              Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString((folder / "gone" / "x.mov").string()))));
    EXPECT_FALSE(saved);
    ASSERT_TRUE(waitFor([&] { return !bar()->property("mediaError").toString().isEmpty(); }));
    EXPECT_TRUE(bar()->property("hasMovie").toBool());
    EXPECT_TRUE(fs::exists(second));
    ASSERT_TRUE(waitFor([&] { return visible("mediaError"); }));
    shot("recording-save-failed.png");
    click("discardMovie");
    ASSERT_TRUE(waitFor([&] { return !bar()->property("hasMovie").toBool(); }));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(item("recordingButton")->isEnabled());
    EXPECT_EQ(std::distance(fs::directory_iterator(recordings), fs::directory_iterator()), 0);
}

TEST_F(Recording, ASessionEndingMidRecordingKeepsWhatWasWritten) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    click("recordingButton");
    ASSERT_TRUE(waitFor([&] { return recording(); }));
    QTest::qWait(1500);
    session().disconnect();
    ASSERT_TRUE(waitFor([&] { return !session().connected(); }, 10'000));
    ASSERT_TRUE(waitFor([&] { return bar()->property("hasMovie").toBool(); }, 10'000));
    EXPECT_FALSE(recording());
    // Offered over the connect screen.
    ASSERT_TRUE(waitFor([&] { return visible("saveMovie"); }));
    shot("recording-bar-connect-screen.png");
    const auto kept = movie();
    ASSERT_NO_FATAL_FAILURE(expectPlayable(kept, 5));
    // Closing the window leaves nothing behind that nobody could reach.
    windows.reset();
    EXPECT_FALSE(fs::exists(kept));
}

TEST_F(Recording, TheViewOnlyToolsRecordToo) {
    startHost({"--open-door"});
    start();
    session().setViewOnly(true);
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(shows("viewOnlyScreen"));
    ASSERT_TRUE(livePicture());
    auto* menu = findItem(window()->contentItem(), "toolsMenuButton")->findChild<QObject*>("toolsMenu");
    ASSERT_TRUE(menu);
    auto rows = [&] { return menu->property("contentItem").value<QQuickItem*>(); };
    click("toolsMenuButton");
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    clickText("錄製遠端畫面（無聲）", rows());
    ASSERT_TRUE(waitFor([&] { return recording(); }));
    QTest::qWait(1200);
    shot("recording-bar-view-only.png");
    click("toolsMenuButton");
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    clickText("停止錄影", rows());
    ASSERT_TRUE(waitFor([&] { return bar()->property("hasMovie").toBool(); }, 10'000));
    ASSERT_NO_FATAL_FAILURE(expectPlayable(movie(), 5));
    click("toolsMenuButton");
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    auto* entry = findText(rows(), "錄製遠端畫面（無聲）");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->isEnabled()) << "a waiting movie blocks the entry";
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !menu->property("opened").toBool(); }));
    click("discardMovie");
    ASSERT_TRUE(waitFor([&] { return !bar()->property("hasMovie").toBool(); }));
}

TEST_F(Recording, TheMacsProResColourStreamIsRecordedUntilItCannotGoOn) {
    // The host offers full colour at once and reports that it cannot go on 9 s after the hello.
    const auto scenario = folder / "scenario.json";
    std::ofstream(scenario) << R"({"actions": [{"at": 0, "send": "toviColorState", "byte": 0},
                                               {"at": 9, "send": "toviColorState", "byte": 2}]})";
    ASSERT_NO_FATAL_FAILURE(openPanel({"--scenario", scenario.string()}));
    ASSERT_TRUE(waitFor([&] { return session().client().supportsFullColor(); }));
    session().client().setFullColor(true);
    ASSERT_TRUE(waitFor([&] { return session().client().fullColor(); }));
    QTest::qWait(500);
    click("recordingButton");
    ASSERT_TRUE(waitFor([&] { return recording(); }));
    // Colour state 2 ends the recording with what was written; the stream goes back to HEVC.
    ASSERT_TRUE(waitFor([&] { return !recording(); }, 15'000));
    ASSERT_TRUE(bar()->property("hasMovie").toBool()) << bar()->property("mediaError").toString().toStdString();
    EXPECT_FALSE(session().client().fullColor());
    const auto probe = testing::probeMovie(movie());
    EXPECT_EQ(probe.tracks, 1);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_PRORES);
    EXPECT_EQ(probe.tag, MKTAG('a', 'p', '4', 'h'));
    EXPECT_GE(probe.frames(), 10u);
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.decoded, static_cast<int>(probe.frames()));
    EXPECT_TRUE(livePicture()) << "the HEVC stream is back";
    click("discardMovie");
}

} // namespace
} // namespace tovi
