// The recording switch: the key-frame request, the colour switches on the same connection only,
// a waiting movie blocking a new start, and no file left behind when nobody is there to take it.

#include <gtest/gtest.h>

#include <fstream>

#include "session/RecordingToggle.h"
#include "support/FakeConnection.h"
#include "support/PortFixture.h"

namespace tovi {
namespace {

using testing::PortFixture;

// Drives RecordingToggle with a fake recorder and fake colour switches, from the start of a
// recording to the captured movie or the error. The recorder only stores the callbacks it gets,
// and each test calls them by hand to play the recorder's part. After a callback the test runs the
// fixture's main queue before it looks at the toggle. Connection and colour are read through
// lambdas, so a test can change them in the middle of a recording.
struct FakeRecorder final : MovieRecorder {
    // Stays empty when the toggle passes no callback, as it does with full colour on and motion
    // colour off.
    std::function<void()> proRes;
    std::function<void(Result)> completion;
    int finishes = 0;
    void begin(std::function<void()> remoteProRes, std::function<void(Result)> done) override {
        proRes = std::move(remoteProRes);
        completion = std::move(done);
    }
    void finish() override { ++finishes; }
};

// The lambdas in make hold `this`, so a world must stay where it was built and must not be copied
// or moved.
struct RecordingWorld {
    PortFixture fixture;
    ConnectionRef connection = std::make_shared<testing::FakeConnection>();
    bool motion = true, full = false;
    std::vector<std::string> switches;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    // Has to come after the fixture and the recorder: members are initialised in the order of
    // declaration, and make uses both.
    std::shared_ptr<RecordingToggle> toggle = make();

    std::shared_ptr<RecordingToggle> make() {
        auto port = fixture.port();
        // Reads the member at each call, so a connection put in later is what the toggle sees from
        // then on.
        port.currentConnection = [this] { return connection; };
        ColorSwitches colors;
        colors.motionColor = [this] { return motion; };
        colors.fullColor = [this] { return full; };
        // Both setters move both flags, so full and motion colour stay opposites after a switch,
        // and each call is noted for the test to compare.
        colors.setFullColor = [this](bool on) {
            switches.push_back(on ? "full" : "full off");
            full = on;
            motion = !on;
        };
        colors.setMotionColor = [this](bool on) {
            switches.push_back(on ? "motion" : "motion off");
            motion = on;
            full = !on;
        };
        return std::make_shared<RecordingToggle>(port, colors, recorder);
    }
};

TEST(RecordingToggle, MotionColourSwitchesToFullColourAndBackOnTheSameConnection) {
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "connection replaced" : "same connection");
        RecordingWorld w;
        w.toggle->toggleRecording();
        EXPECT_TRUE(w.toggle->recording());
        EXPECT_EQ(w.fixture.sentOf(StreamMessageKind::toviKeyframe).size(), 1u);
        // Calling an empty std::function throws, so the test stops here if no callback was passed.
        ASSERT_TRUE(w.recorder->proRes);
        w.recorder->proRes();
        w.fixture.main->runPending();
        // The second toggle asks the recorder to finish; the completion below delivers the movie.
        w.toggle->toggleRecording();
        EXPECT_EQ(w.recorder->finishes, 1);
        // Replaced between the stop and the completion, so the toggle has to notice the change
        // when the movie arrives. On a new connection it leaves the colour alone instead of
        // switching back.
        if (moved) w.connection = std::make_shared<testing::FakeConnection>();
        w.recorder->completion(std::filesystem::path("/tmp/movie.mov"));
        w.fixture.main->runPending();
        EXPECT_FALSE(w.toggle->recording());
        EXPECT_EQ(w.toggle->capturedMovie(), std::filesystem::path("/tmp/movie.mov"));
        const std::vector<std::string> expected =
            moved ? std::vector<std::string>{"full"} : std::vector<std::string>{"full", "motion"};
        EXPECT_EQ(w.switches, expected);
    }
}

TEST(RecordingToggle, FullColourNeverSwitchesAndAWaitingMovieBlocksAStart) {
    RecordingWorld w;
    w.motion = false;
    w.full = true;
    w.toggle->toggleRecording();
    EXPECT_FALSE(w.recorder->proRes);
    // A plain string as the result means a failure without a movie.
    w.recorder->completion(std::string("The disk is full."));
    w.fixture.main->runPending();
    EXPECT_EQ(w.toggle->mediaError(), "The disk is full.");
    EXPECT_TRUE(w.switches.empty());

    // An error alone does not block the next start; a captured movie does.
    w.toggle->toggleRecording();
    w.recorder->completion(std::filesystem::path("/tmp/one.mov"));
    w.fixture.main->runPending();
    w.toggle->toggleRecording(); // the movie was not handled yet
    EXPECT_FALSE(w.toggle->recording());
    // One request for the failed recording and one for the finished one: the blocked start sent
    // none.
    EXPECT_EQ(w.fixture.sentOf(StreamMessageKind::toviKeyframe).size(), 2u);
    // Clearing the movie is what lets the next recording start.
    w.toggle->clearCapturedMovie();
    w.toggle->toggleRecording();
    EXPECT_TRUE(w.toggle->recording());
}

TEST(RecordingToggle, AMovieCutShortByAFailureIsOfferedWithTheFailureSaid) {
    RecordingWorld w;
    w.motion = false;
    w.toggle->toggleRecording();
    w.recorder->completion(MovieRecorder::CutShort{"/tmp/cut.mov", "無法儲存檔案。"});
    w.fixture.main->runPending();
    EXPECT_FALSE(w.toggle->recording());
    EXPECT_EQ(w.toggle->capturedMovie(), std::filesystem::path("/tmp/cut.mov")) << "kept, to save or discard";
    // The failure's own full stop is left out where it stands inside the brackets.
    EXPECT_EQ(w.toggle->mediaError(), "錄影中途出錯（無法儲存檔案），已保留出錯前錄下的畫面。");
}

TEST(RecordingToggle, AMovieFinishedAfterTheWindowClosedIsDeleted) {
    RecordingWorld w;
    w.toggle->toggleRecording();
    // Copied before the toggle goes, to play a recorder that answers late.
    auto completion = w.recorder->completion;
    w.toggle.reset();
    // The process id keeps test runs at the same time from sharing a file.
    const auto movie = std::filesystem::temp_directory_path() / ("tovi-movie-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // completion names it.
    std::ofstream(movie).put('x');
    completion(movie);
    w.fixture.main->runPending();
    EXPECT_FALSE(std::filesystem::exists(movie));
}

} // namespace
} // namespace tovi
