// The recorder on the display path's own tap: the video stream decodes the fixtures' HEVC, 4:4:4
// motion and ProRes 4444 colour pictures as the session hands them over and gives each shown
// picture to the recorder, whose movies are read back with libavformat.
#include <gtest/gtest.h>

#include "MovieProbe.h"
#include "ToviMovieRecorder.h"
#include "ToviRGBMovieEncoder.h"
#include "support/VideoTestSupport.h"
#include "video/VideoStream.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;
using namespace tovi::testing;

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it. The offscreen platform lets Qt run without a display.
const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("offscreen"));

// Recording already runs when a test body starts, because the constructor connects the recorder to
// the stream and begins. The queue is declared before the stream, whose initialiser uses it.
struct RecordingTap : ::testing::Test {
    fs::path folder;
    std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>();
    VideoStream stream{queue};
    double clock = 0;
    std::shared_ptr<ToviMovieRecorder> recorder;
    std::optional<MovieRecorder::Result> result;

    RecordingTap() {
        std::string pattern = (fs::temp_directory_path() / "recording-tap-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        ToviMovieRecorder::Seams seams;
        // The seams capture this, so the recorder may call them only while the fixture lives. This
        // one puts the movie in the temporary folder and never fails, so it leaves the error
        // string alone.
        seams.folder = [this](std::string*) { return std::optional(folder); };
        // Each call moves the clock on by a sixtieth, so the times never repeat and do not depend
        // on how fast the test runs.
        seams.now = [this] { return clock += 1.0 / 60; };
        seams.makeEncoder = [](int w, int h) { return ToviRGBMovieEncoder::make(w, h); };
        recorder = std::make_shared<ToviMovieRecorder>(std::move(seams));
        stream.setMovie(recorder);
        recorder->begin(nullptr, [this](MovieRecorder::Result r) { result = std::move(r); });
    }
    ~RecordingTap() override { fs::remove_all(folder); }
    void settle() {
        // Queued work can post Qt events, and their handlers can queue more work, which one pass
        // would leave behind. Three rounds let such a chain run on.
        for (int i = 0; i < 3; ++i) {
            queue->runPending();
            QCoreApplication::processEvents();
        }
    }
    // The result must have arrived by the time the recorder's finish returns, as nothing is pumped
    // in between. EXPECT is used because ASSERT cannot return from a function that yields a value;
    // an empty probe then makes the caller's checks fail without reading a missing path.
    MovieProbe finish() {
        recorder->finish();
        EXPECT_TRUE(result && std::holds_alternative<fs::path>(*result));
        if (!result || !std::holds_alternative<fs::path>(*result)) return {};
        return probeMovie(std::get<fs::path>(*result));
    }
};

TEST_F(RecordingTap, HevcPicturesAreWrittenAsTheyCame) {
    const auto hevc = fixtureStream("main8.hevc");
    stream.apply(hevc.sets, false);
    for (std::size_t i = 0; i < hevc.pictures.size(); ++i) {
        stream.enqueue(hevc.pictures[i].data, hevc.pictures[i].keyframe, false);
        // Settling after each picture lets it be shown and reach the recorder before the next one
        // arrives, which is what allows an exact frame count below.
        settle();
    }
    const auto probe = finish();
    EXPECT_EQ(probe.codec, AV_CODEC_ID_HEVC);
    EXPECT_EQ(probe.frames(), hevc.pictures.size());
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.decoded, static_cast<int>(hevc.pictures.size()));
}

TEST_F(RecordingTap, MotionPicturesBecomeProRes4444) {
    const auto motion = fixtureStream("motion.hevc");
    stream.apply(motion.sets, true);
    for (std::size_t i = 0; i < motion.pictures.size(); ++i) {
        stream.enqueue(motion.pictures[i].data, motion.pictures[i].keyframe, true);
        settle();
        // The recorder has to compress these pictures itself, through the makeEncoder seam, so it
        // is drained before the next picture comes in.
        recorder->drain();
    }
    const auto probe = finish();
    EXPECT_EQ(probe.codec, AV_CODEC_ID_PRORES);
    EXPECT_EQ(probe.tag, MKTAG('a', 'p', '4', 'h'));
    EXPECT_EQ(probe.frames(), motion.pictures.size());
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.decoded, static_cast<int>(motion.pictures.size()));
}

TEST_F(RecordingTap, ProResColourPicturesAreWrittenAsTheyCame) {
    const auto frame = readFile(fixturePath("prores4444.bin"));
    // The same frame goes in four times and four frames must come out: equal pictures are not
    // merged.
    for (int i = 0; i < 4; ++i) {
        stream.enqueueColor(colorPayload(64, 64, frame));
        settle();
    }
    const auto probe = finish();
    EXPECT_EQ(probe.codec, AV_CODEC_ID_PRORES);
    EXPECT_EQ(probe.width, 64);
    EXPECT_EQ(probe.frames(), 4u);
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.decoded, 4);
}

} // namespace
} // namespace tovi
