// The screen-mirror viewer as a person meets it: a viewing link opened from the desktop shows the
// sender's picture, the camera is recorded into a movie that plays, a folder chosen after the
// broadcast restarted starts nothing, and garbage or a sender that vanishes ends the run with its
// status while the program goes on.
#include "MirrorDisplayFixture.h"

#include <QBuffer>

#include <fstream>

#include "MovieProbe.h"
#include "MirrorStatus.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

// The recording controls' folder importer, answered as a person would.
QObject* importer(testing::AppUnderTest& app) {
    auto* controls = app.item("mirrorRecordingControls");
    return controls ? controls->property("importer").value<QObject*>() : nullptr;
}
// The folder's path typed into the picker, then its accept button.
void choose(testing::AppUnderTest& app, const std::filesystem::path& folder) {
    ASSERT_TRUE(app.shows("folderPath"));
    app.item("folderPath")->forceActiveFocus();
    app.type(QString::fromStdString(folder.string()));
    ASSERT_TRUE(app.click("folderAccept"));
}

TEST_F(MirrorDisplay, AViewingLinkShowsTheBroadcastAndRecordsItsCamera) {
    share({"--camera"});
    openLink();
    ASSERT_TRUE(app->shows("mirrorViewer")) << "the link opens the viewer";
    ASSERT_TRUE(statusIs(MirrorStatus::receiving)) << mirror().status().toStdString();
    ASSERT_TRUE(waitFor([&] { return mirror().picture(); }));
    QTest::qWait(800);
    const auto watching = app->shot("mirror-watching.png");
    EXPECT_GT(orangeShare(watching), 0.5) << "the sender's orange picture is shown";
    EXPECT_FALSE(app->item("mirrorRecord")) << "no permission yet";

    sender->say("permission");
    // Cancelling the importer starts nothing and forgets the run it was opened for.
    ASSERT_TRUE(app->click("mirrorRecord"));
    ASSERT_TRUE(waitFor([&] { return importer(*app) && importer(*app)->property("visible").toBool(); }));
    EXPECT_EQ(app->item("mirrorRecordingControls")->property("session").toString(), mirror().sessionID());
    ASSERT_TRUE(QMetaObject::invokeMethod(importer(*app), "reject"));
    ASSERT_TRUE(waitFor([&] { return app->item("mirrorRecordingControls")->property("session").toString().isEmpty(); }));
    EXPECT_FALSE(mirror().recordingCamera());

    ASSERT_TRUE(app->click("mirrorRecord"));
    ASSERT_TRUE(waitFor([&] { return importer(*app) && importer(*app)->property("visible").toBool(); }));
    app->shot("mirror-choose-folder.png");
    choose(*app, folder / "movies");
    ASSERT_TRUE(waitFor([&] { return mirror().recordingCamera(); }));
    EXPECT_TRUE(heard("01")) << "the sender learns of the recording";
    ASSERT_TRUE(app->shows("mirrorStopRecording"));
    QTest::qWait(1500);
    app->shot("mirror-recording.png");
    ASSERT_TRUE(app->click("mirrorStopRecording"));
    EXPECT_TRUE(heard("00"));
    ASSERT_TRUE(waitFor([&] { return mirror().movieResult().startsWith("已儲存 Tovi-Camera-"); }))
        << mirror().movieResult().toStdString();
    ASSERT_TRUE(app->shows("mirrorMovieResult"));
    app->shot("mirror-saved.png");

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "movies")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u) << "only the movie, no work folder";
    EXPECT_EQ("已儲存 " + files[0].filename().string(), mirror().movieResult().toStdString());
    const auto probe = testing::probeMovie(files[0]);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.tracks, 1) << "silent: one video track";
    EXPECT_EQ(probe.codec, AV_CODEC_ID_HEVC);
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.height, 360);
    EXPECT_GE(probe.frames(), 8u) << "about ten pictures a second for 1.5 s";
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.times.front(), 0);
    EXPECT_EQ(probe.decodeErrors, 0);
    EXPECT_EQ(probe.decoded, static_cast<int>(probe.frames()));
}

TEST_F(MirrorDisplay, AFolderChosenAfterTheBroadcastRestartedStartsNothing) {
    share({"--camera"});
    openLink();
    ASSERT_TRUE(statusIs(MirrorStatus::receiving));
    sender->say("permission");
    ASSERT_TRUE(app->click("mirrorRecord"));
    ASSERT_TRUE(waitFor([&] { return importer(*app) && importer(*app)->property("visible").toBool(); }));

    // While the importer is open the sender restarts, and the person watches it again.
    sender->say("restart");
    ASSERT_TRUE(statusIs(MirrorStatus::ended));
    openLink();
    ASSERT_TRUE(statusIs(MirrorStatus::receiving));
    sender->say("permission");
    ASSERT_TRUE(waitFor([&] { return mirror().permitsCameraRecording() && mirror().picture(); }));
    choose(*app, folder / "movies");
    QTest::qWait(1000);
    EXPECT_FALSE(mirror().recordingCamera()) << "the folder belongs to the run that ended";
    EXPECT_TRUE(std::filesystem::is_empty(folder / "movies"));
    ASSERT_TRUE(app->shows("mirrorRecord")) << "and the record button is offered again";
    app->shot("mirror-after-restart.png");
}

// A JPEG or PNG still is shown like an HEVC one, at most 1280 on its longer side; one that
// announces 8192 x 8192 ends the run before anything decodes it.
TEST_F(MirrorDisplay, ImageStillsAreShownWithinTheSizeCap) {
    share();
    openLink();
    ASSERT_TRUE(statusIs(MirrorStatus::receiving));
    ASSERT_TRUE(waitFor([&] { return mirror().picture(); }));
    sender->say("pause");
    ASSERT_TRUE(sender->await(std::regex("done: pause")));
    QImage blue(2000, 1000, QImage::Format_RGB32);
    blue.fill(QColor(20, 60, 230));
    const auto jpeg = folder / "still.jpg";
    ASSERT_TRUE(blue.save(QString::fromStdString(jpeg.string()), "JPEG"));
    sender->say("picture " + jpeg.string());
    ASSERT_TRUE(waitFor([&] { return !mirror().still().isNull(); }));
    EXPECT_EQ(mirror().still().size(), QSize(1280, 640));
    ASSERT_TRUE(app->shows("mirrorStill"));
    EXPECT_FALSE(app->shows("mirrorPicture", 200)) << "the HEVC view gives way";
    const auto shot = app->shot("mirror-jpeg-still.png");
    auto* still = app->item("mirrorStill");
    const auto middle = still->mapToScene(QPointF(still->width() / 2, still->height() / 2)) * (shot.width() / app->window()->width());
    EXPECT_GT(shot.pixelColor(middle.toPoint()).blue(), 180) << "the blue still is drawn";
    EXPECT_EQ(mirror().status().toStdString(), MirrorStatus::receiving);

    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    for (int at : {16, 20}) png.replace(at, 4, QByteArray("\x00\x00\x20\x00", 4)); // 8192 x 8192
    const auto huge = folder / "huge.png";
    std::ofstream(huge, std::ios::binary).write(png.constData(), png.size());
    sender->say("picture " + huge.string());
    ASSERT_TRUE(statusIs(MirrorStatus::badFrameSize)) << mirror().status().toStdString();
    EXPECT_FALSE(mirror().active());
    EXPECT_TRUE(mirror().still().isNull()) << "the picture goes with the run";
}

TEST_F(MirrorDisplay, GarbageAndAVanishedSenderEndTheRunWithTheirStatus) {
    share();
    const struct {
        const char* command;
        std::string_view status;
    } cases[] = {{"garbage", MirrorStatus::pictureBroken}, {"oversized", MirrorStatus::badFrameSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        openLink();
        ASSERT_TRUE(statusIs(MirrorStatus::receiving));
        ASSERT_TRUE(waitFor([&] { return mirror().picture(); }));
        sender->say(c.command);
        ASSERT_TRUE(statusIs(c.status)) << mirror().status().toStdString();
        EXPECT_FALSE(mirror().active());
        EXPECT_FALSE(mirror().picture()) << "the picture goes with the run";
        EXPECT_FALSE(app->item("mirrorPicture"));
    }
    app->shot("mirror-garbage.png");

    openLink();
    ASSERT_TRUE(statusIs(MirrorStatus::receiving));
    sender.reset(); // killed: its link goes without a goodbye
    ASSERT_TRUE(waitFor([&] { return !mirror().active(); }));
    EXPECT_FALSE(mirror().status().isEmpty()) << "it says why";
    app->shot("mirror-sender-gone.png");

    // The viewer still works: a code that names nobody is refused, saying what is wrong with it.
    mirror().watch("view|nothing");
    EXPECT_EQ(mirror().status().toStdString(), MirrorStatus::incompleteCode);
    // Typed into the viewer: a code at an address this computer cannot reach says so on screen.
    auto* field = app->item("mirrorCode");
    ASSERT_TRUE(field);
    field->setProperty("text", QString::fromStdString("view|192.168.1.5|4000|" + std::string(44, 'A')));
    ASSERT_TRUE(app->click("mirrorWatch"));
    EXPECT_TRUE(waitFor([&] {
        auto* line = app->item("mirrorStatus");
        return line && line->property("text").toString().contains(QString::fromUtf8("192.168.1.5 不是 Tailscale 位址"));
    }));
    app->shot("mirror-code-problem.png");
}

} // namespace
} // namespace tovi
