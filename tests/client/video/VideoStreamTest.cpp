// The picture stream's sinks as the session calls them: key-frame gating, descriptions, sizes,
// failures, the decode queue's bound and the colours of `snapshot()` (the CPU conversion). No
// window: the decode queue is a virtual-time scheduler run by the test (a picture sent while it
// has not run stands for a decoder that is still busy), main-thread reports are processed events.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "support/VideoTestSupport.h"
#include "video/VideoDecoder.h"
#include "video/VideoStream.h"

namespace tovi {
namespace {

using namespace tovi::testing;

// The initialiser registers the Qt environment before `main` runs the tests, and GoogleTest then
// owns it. The offscreen platform needs no display.
const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("offscreen"));

// `queue` has to be declared before `stream`, whose initialiser takes it. Nothing is decoded until
// a test calls `settle()`, which lets tests choose what is still waiting when the next call comes.
class VideoStreamTest : public ::testing::Test {
protected:
    // Sizes are collected with repeats, so `sizes.size()` tells how many times a description was
    // installed, even when the size stayed the same.
    VideoStreamTest() {
        stream.onVideoSize = [this](QSize size) { sizes.push_back(size); };
        stream.onColorFailure = [this] { ++colorFailures; };
    }

    // Runs the decode queue and the main-thread reports it posted.
    void settle() {
        // Several rounds, because a processed event may post more decode work, whose own reports
        // then need another pass.
        for (int i = 0; i < 3; ++i) {
            queue->runPending();
            QCoreApplication::processEvents();
        }
    }
    std::uint64_t handed() const { return stream.counters().handed; }
    // A picture as the network queue hands it over, while the decoder is still busy.
    void send(const HevcStream& hevc, std::size_t index, bool motion = false) {
        // `at()` throws for a picture the fixture does not have, so a wrong index fails the test
        // instead of reading past the end.
        stream.enqueue(hevc.pictures.at(index).data, hevc.pictures.at(index).keyframe, motion);
    }
    // A picture that the decoder takes at once.
    void feed(const HevcStream& hevc, std::size_t index, bool motion = false) {
        send(hevc, index, motion);
        settle();
    }

    std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>();
    VideoStream stream{queue};
    std::vector<QSize> sizes;
    int colorFailures = 0;
};

// The indices used throughout rest on this: pictures 0 and 3 are key frames, the ones after each
// are deltas, and the three sets are those of HEVC: video, sequence and picture.
TEST_F(VideoStreamTest, FixturesSplitIntoKeyAndDeltaPictures) {
    const auto hevc = fixtureStream("main8.hevc");
    ASSERT_EQ(hevc.sets.sets.size(), 3u);
    ASSERT_EQ(hevc.pictures.size(), 6u);
    EXPECT_TRUE(hevc.pictures[0].keyframe);
    EXPECT_FALSE(hevc.pictures[1].keyframe);
    EXPECT_TRUE(hevc.pictures[3].keyframe);
}

TEST_F(VideoStreamTest, PicturesWaitForParameterSetsAndThenForAKeyFrame) {
    const auto hevc = fixtureStream("main8.hevc");
    // A key frame, yet it is dropped rather than kept: the count is still 0 after the sets arrive.
    feed(hevc, 0); // before any sets
    settle();
    EXPECT_EQ(handed(), 0u);

    stream.apply(hevc.sets, false);
    feed(hevc, 1);
    feed(hevc, 2);
    settle();
    EXPECT_EQ(handed(), 0u) << "delta pictures before the first key frame are dropped";
    // The size is reported when the sets are installed, before any picture has been shown.
    ASSERT_EQ(sizes, std::vector<QSize>{QSize(64, 64)});

    feed(hevc, 3);
    feed(hevc, 4);
    feed(hevc, 5);
    settle();
    // The key frame and both deltas after it; nothing dropped earlier comes back.
    EXPECT_EQ(handed(), 3u);
    EXPECT_FALSE(stream.snapshot().isNull());
}

TEST_F(VideoStreamTest, ClearDropsPicturesUntilTheNextKeyFrame) {
    const auto hevc = fixtureStream("main8.hevc");
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    settle();
    ASSERT_EQ(handed(), 1u);

    stream.clear();
    EXPECT_TRUE(stream.snapshot().isNull());
    stream.apply(hevc.sets, false); // the same sets are installed again after a clear
    feed(hevc, 1);
    feed(hevc, 2);
    settle();
    EXPECT_EQ(handed(), 1u);
    // The second report shows that `clear()` forgot the sets; otherwise applying identical ones
    // would have changed nothing.
    EXPECT_EQ(sizes.size(), 2u);
    feed(hevc, 3);
    settle();
    EXPECT_EQ(handed(), 2u);
}

TEST_F(VideoStreamTest, PicturesPostedBeforeClearAreNeverShown) {
    const auto hevc = fixtureStream("main8.hevc");
    stream.apply(hevc.sets, false);
    send(hevc, 0);
    // Sets and picture are both still waiting in the decode queue at this point, so the clear has
    // to invalidate work already posted, including the size report of the sets.
    stream.clear(); // the network queue had already handed the picture over
    settle();
    EXPECT_EQ(handed(), 0u);
    EXPECT_TRUE(stream.snapshot().isNull());
    EXPECT_TRUE(sizes.empty());
}

TEST_F(VideoStreamTest, IdenticalSetsChangeNothingButTheOtherModeRebuilds) {
    const auto hevc = fixtureStream("motion.hevc");
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    settle();
    ASSERT_EQ(handed(), 1u);

    stream.apply(hevc.sets, false);
    feed(hevc, 1); // a delta picture: shown only when nothing was rebuilt
    settle();
    EXPECT_EQ(handed(), 2u);
    // Still a single report, so applying the same sets again did not install them a second time.
    EXPECT_EQ(sizes, std::vector<QSize>{QSize(64, 96)});

    stream.apply(hevc.sets, true);
    // A delta picture, sent in the right mode but to a decoder that has just been rebuilt.
    feed(hevc, 2, true);
    settle();
    EXPECT_EQ(handed(), 2u) << "a new description waits for a key frame";
    // The coded picture is 64 x 96 with three planes stacked on each other, so 96 / 3 = 32 rows
    // are shown.
    EXPECT_EQ(sizes.back(), QSize(64, 32)) << "a motion picture is a third of the coded height";
    feed(hevc, 0, false); // plain pictures are dropped in motion mode
    feed(hevc, 0, true);
    settle();
    // Exactly one of the two pictures above was taken. Both hold the same key frame, so only the
    // mode made the difference.
    EXPECT_EQ(handed(), 3u);
    EXPECT_EQ(colorFailures, 0);
}

TEST_F(VideoStreamTest, MotionSetsWhoseHeightIsNotAMultipleOfThreeClearAndReport) {
    const auto plain = fixtureStream("main8.hevc"); // 64 rows
    stream.apply(plain.sets, false);
    feed(plain, 0);
    settle();
    ASSERT_EQ(handed(), 1u);

    // 64 rows cannot be split into three equal planes, as 64 = 3 * 21 + 1. The sets themselves are
    // valid and were accepted in plain mode above.
    stream.apply(plain.sets, true);
    settle();
    EXPECT_EQ(colorFailures, 1);
    EXPECT_TRUE(stream.snapshot().isNull()) << "the view was cleared";
    // A key frame in plain mode, so only the lack of an installed description can keep it from
    // being shown.
    feed(plain, 3, false);
    settle();
    EXPECT_EQ(handed(), 1u) << "nothing is installed any more";
}

TEST_F(VideoStreamTest, AFailedMotionDecodeClearsAndReports) {
    const auto hevc = fixtureStream("motion.hevc");
    stream.apply(hevc.sets, true);
    feed(hevc, 0, true);
    settle();
    ASSERT_EQ(handed(), 1u);
    // The prefix announces 100 bytes and two follow. Unlike a plain HEVC failure, which keeps the
    // last picture and waits for a key frame, a failure in motion mode clears the view and removes
    // the description.
    stream.enqueue(Bytes{0, 0, 0, 100, 0x02, 0x01}, false, true); // a NAL length past the end
    settle();
    EXPECT_EQ(colorFailures, 1);
    EXPECT_TRUE(stream.snapshot().isNull());
    // Even a key frame does not bring the picture back; the sets would have to be applied again.
    feed(hevc, 0, true);
    settle();
    EXPECT_EQ(handed(), 1u) << "the motion description is gone";
}

TEST_F(VideoStreamTest, EverySampleShownReachesTheRecorder) {
    struct Recorder : MovieSampleSink {
        // The codec and key-frame flag of each sample, in the order the stream delivered them.
        std::vector<std::pair<Codec, bool>> samples;
        std::size_t bytes = 0;
        void append(const Sample& sample, bool keyframe) override {
            samples.emplace_back(sample.codec, keyframe);
            bytes += sample.data.size();
        }
    };
    auto recorder = std::make_shared<Recorder>();
    stream.setMovie(recorder);
    const auto plain = fixtureStream("main8.hevc");
    stream.apply(plain.sets, false);
    feed(plain, 1); // dropped: no key frame yet
    feed(plain, 0);
    feed(plain, 1);
    const auto motion = fixtureStream("motion.hevc");
    stream.apply(motion.sets, true);
    feed(motion, 0, true);
    // A delta in the HEVC stream, but expected as a key frame below, since the recorder gets the
    // converted image instead of the coded data.
    feed(motion, 1, true);
    stream.enqueueColor(colorPayload(64, 64, readFile(fixturePath("prores4444.bin"))));
    settle();
    using C = MovieSampleSink::Codec;
    EXPECT_EQ(recorder->samples, (std::vector<std::pair<C, bool>>{
                                     {C::hevc, true}, {C::hevc, false}, {C::image, true}, {C::image, true}, {C::proRes, true}}))
        << "converted motion pictures stand alone";
    // The sum has no share for the two motion pictures: their samples arrive with empty `data`. It
    // also shows that the dropped picture was not recorded.
    EXPECT_EQ(recorder->bytes, plain.pictures[0].data.size() + plain.pictures[1].data.size() +
                                   readFile(fixturePath("prores4444.bin")).size());
}

TEST_F(VideoStreamTest, AfterSetsThatDoNotBuildNothingIsDecodedUntilSetsThatBuild) {
    const auto hevc = fixtureStream("main8.hevc");
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    ASSERT_EQ(handed(), 1u);

    ParameterSets broken = hevc.sets;
    // Index 1 is the sequence parameter set, without which the picture size is unknown.
    broken.sets.erase(broken.sets.begin() + 1); // no sequence parameter set
    ParameterSets badLength = hevc.sets;
    // HEVC length prefixes have 1, 2 or 4 bytes, so these otherwise complete sets cannot be
    // installed either.
    badLength.nalUnitHeaderLength = 5;
    for (const ParameterSets& sets : {broken, badLength}) {
        stream.apply(sets, false);
        feed(hevc, 1);
        feed(hevc, 3); // a key frame, but of the stream the failed sets describe
        EXPECT_EQ(handed(), 1u) << "the old decoder never sees the new stream";
        EXPECT_FALSE(stream.snapshot().isNull()) << "the last picture stays";
        // Sets that fail to build report no size.
        EXPECT_EQ(sizes.size(), 1u);
    }

    stream.apply(hevc.sets, false); // the earlier sets again: they build, so they are installed anew
    // Picture 4 is a delta and is dropped although the sets are the ones that worked before: the
    // failures in between removed the old decoder.
    feed(hevc, 4);
    EXPECT_EQ(handed(), 1u) << "a new decoder starts at a key frame";
    feed(hevc, 3);
    EXPECT_EQ(handed(), 2u);
    EXPECT_EQ(sizes.size(), 2u);
}

TEST_F(VideoStreamTest, ADecoderFailureWaitsForTheNextKeyFrame) {
    const auto hevc = fixtureStream("main8.hevc");
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    const Bytes truncated{0, 0, 0, 100, 0x02, 0x01}; // a NAL length past the end
    stream.enqueue(truncated, false, false);
    // Both deltas are intact, but they build on a decoder state that the failure has made
    // unusable, so they are dropped until picture 3.
    feed(hevc, 1);
    feed(hevc, 2);
    settle();
    EXPECT_EQ(handed(), 1u);
    EXPECT_FALSE(stream.snapshot().isNull()) << "the last picture stays";
    feed(hevc, 3);
    settle();
    EXPECT_EQ(handed(), 2u);
    EXPECT_EQ(colorFailures, 0) << "plain HEVC failures are not colour failures";
}

TEST_F(VideoStreamTest, BeyondTheBoundAReferencePictureIsDroppedUpToTheNextKeyFrame) {
    const auto hevc = fixtureStream("main8.hevc");
    int requests = 0;
    stream.setKeyframeRequest([&] { ++requests; });
    stream.apply(hevc.sets, false);
    // Fills the queue exactly to the bound: key frame 0, then pictures 2, 1, 2, 1 and so on. Only
    // their number and kind matter here.
    for (int i = 0; i < VideoStream::queueBound; ++i)
        send(hevc, i == 0 ? 0 : 1 + static_cast<std::size_t>(i % 2));
    EXPECT_EQ(requests, 0) << "every picture up to the bound waits";
    // The first picture beyond the bound. Later pictures may refer to it, so pictures 4 and 5 have
    // to go as well.
    send(hevc, 2);
    send(hevc, 4);
    send(hevc, 5);
    EXPECT_EQ(requests, 1) << "one request for the drop, not one per picture";
    // A real sleep, since advancing the scheduler's virtual time is not what lets the gap pass
    // here.
    std::this_thread::sleep_for(VideoStream::keyframeRequestGap + std::chrono::milliseconds(50));
    send(hevc, 4);
    EXPECT_EQ(requests, 2) << "asked again while the drop lasts, no sooner than the gap";
    settle();
    // The queue is empty again, but the drop goes on until a key frame. No third request is made,
    // as the gap since the second has not passed.
    feed(hevc, 1);
    EXPECT_EQ(requests, 2);
    const auto before = handed();
    send(hevc, 3); // the next key frame ends the drop
    send(hevc, 4);
    settle();
    EXPECT_EQ(handed(), before + 2);
    const auto counters = stream.queueCounters();
    // Pictures 2, 4, 5, the second 4 and the 1 sent after the queue had drained.
    EXPECT_EQ(counters.dropped, 5u);
    EXPECT_EQ(counters.keyframeRequests, 2u);
    EXPECT_EQ(counters.mostQueued, VideoStream::queueBound);
}

TEST_F(VideoStreamTest, BeyondTheBoundAPictureNothingRefersToIsDroppedAlone) {
    const auto hevc = fixtureStream("main8.hevc");
    int requests = 0;
    stream.setKeyframeRequest([&] { ++requests; });
    stream.apply(hevc.sets, false);
    for (int i = 0; i < VideoStream::queueBound; ++i)
        send(hevc, i == 0 ? 0 : 1 + static_cast<std::size_t>(i % 2));
    // The type is in bits 1 to 6 of the first header byte, so 0x00 gives type 0. Nothing in the
    // same temporal layer may refer to such a picture, which is why it can be dropped without
    // asking for a key frame.
    const Bytes nonReference{0, 0, 0, 3, 0x00, 0x01, 0x80}; // one TRAIL_N slice
    stream.enqueue(nonReference, false, false);
    EXPECT_EQ(stream.queueCounters().dropped, 1u);
    EXPECT_EQ(requests, 0) << "no reference is missing";
    settle();
    // A reference picture is accepted once there is room, which shows that no drop up to a key
    // frame was started.
    send(hevc, 1);
    EXPECT_EQ(stream.queueCounters().dropped, 1u) << "the pictures after it are not dropped";
}

// The answer leans to the side that keeps the picture intact: a unit without a slice or with a
// broken length counts as a reference, because dropping it alone could damage later pictures.
TEST(VideoStreamReferences, NonReferenceSlicesAreTheOnlyOnesNothingRefersTo) {
    struct Case {
        Bytes unit;
        int lengthSize;
        bool reference;
    };
    // The unit type is `(byte >> 1) & 63`: 0x10 gives 8, 0x26 gives 19 and 0x4e gives 39. One
    // reference slice is enough to make the whole picture a reference.
    const Case cases[] = {
        {{0, 0, 0, 3, 0x00, 0x01, 0x80}, 4, false},                          // TRAIL_N
        {{0, 0, 0, 3, 0x02, 0x01, 0x80}, 4, true},                           // TRAIL_R
        {{0, 0, 0, 3, 0x10, 0x01, 0x80}, 4, false},                          // RASL_N
        {{0, 0, 0, 3, 0x26, 0x01, 0x80}, 4, true},                           // IDR_W_RADL
        {{0, 0, 0, 2, 0x4e, 0x01, 0, 0, 0, 3, 0x00, 0x01, 0x80}, 4, false}, // prefix SEI, TRAIL_N
        {{0, 0, 0, 3, 0x00, 0x01, 0x80, 0, 0, 0, 3, 0x02, 0x01, 0x00}, 4, true}, // a reference slice too
        {{0, 0, 0, 2, 0x4e, 0x01}, 4, true},                                 // no slice at all
        {{0, 0, 0, 9, 0x00, 0x01}, 4, true},                                 // truncated
        {{0, 3, 0x00, 0x01, 0x80}, 2, false},                                // two-byte lengths
    };
    // The message prints the first byte of the first unit header, which lies right after the
    // length prefix; each unit above is long enough for that index.
    for (const Case& c : cases)
        EXPECT_EQ(VideoStream::isReferencePicture(c.unit, c.lengthSize), c.reference)
            << "unit starting " << int(c.unit[0]) << " " << int(c.unit[c.lengthSize]);
}

TEST_F(VideoStreamTest, AKeyFrameTakesTheWaitingPicturesPlace) {
    const auto hevc = fixtureStream("main8.hevc");
    int requests = 0;
    stream.setKeyframeRequest([&] { ++requests; });
    stream.apply(hevc.sets, false);
    for (int i = 0; i < VideoStream::queueBound; ++i)
        send(hevc, i == 0 ? 0 : 1 + static_cast<std::size_t>(i % 2));
    send(hevc, 3); // a key frame needs nothing that waits before it
    send(hevc, 4);
    settle();
    // The whole bound of older pictures was thrown away, and none of them is decoded.
    EXPECT_EQ(handed(), 2u) << "the key frame and the picture after it; the ones before were replaced";
    EXPECT_EQ(requests, 0) << "nothing is missing after a key frame";

    const Bytes frame = readFile(fixturePath("prores4444.bin"));
    // One more than the bound, sent without running the queue, so all but the last are replaced.
    for (int i = 0; i <= VideoStream::queueBound; ++i)
        stream.enqueueColor(colorPayload(64, 64, frame)); // colour pictures all stand alone
    settle();
    EXPECT_EQ(handed(), 3u) << "the newest colour picture replaced every waiting one";
    EXPECT_EQ(requests, 0);
    const auto bound = static_cast<std::uint64_t>(VideoStream::queueBound);
    // Replaced pictures count as dropped: one full bound by the key frame and another by the
    // newest colour picture.
    EXPECT_EQ(stream.queueCounters().dropped, 2 * bound);
    EXPECT_LE(stream.queueCounters().mostQueued, VideoStream::queueBound);
}

// A decode queue the test runs one task at a time: the decoder has caught up by one picture.
class SteppedScheduler final : public Scheduler {
public:
    // Tasks are kept in posting order and run only when the test asks for it.
    void post(Task task) override { tasks.push_back(std::move(task)); }
    // Timers do not fire and the clock stands still, so the tests here cover only work that goes
    // through `post()`.
    TimerId after(Seconds, Task) override { return 0; }
    void cancel(TimerId) override {}
    Seconds now() const override { return Seconds(0); }
    void runOne() {
        ASSERT_FALSE(tasks.empty());
        // The task is moved out and removed before it runs, because it may post more tasks and so
        // change the deque.
        Task task = std::move(tasks.front());
        tasks.pop_front();
        task();
    }
    void runAll() {
        // Tasks posted by the tasks that run here are executed too, until none is left.
        while (!tasks.empty())
            runOne();
    }
    std::deque<Task> tasks;
};

// The key frame that answers a drop no longer waits behind the backlog that caused it, which
// would fill the queue again behind it and drop up to the key frame after.
TEST(VideoStreamBound, AKeyFrameAnsweringADropTakesTheBacklogsPlace) {
    const auto hevc = fixtureStream("main8.hevc");
    auto queue = std::make_shared<SteppedScheduler>();
    VideoStream stream(queue);
    int requests = 0;
    stream.setKeyframeRequest([&] { ++requests; });
    auto send = [&](std::size_t index) {
        stream.enqueue(hevc.pictures.at(index).data, hevc.pictures.at(index).keyframe, false);
    };
    stream.apply(hevc.sets, false);
    // Installing the sets is a task of its own. It has to run first, or the single step further
    // down would install the sets instead of decoding a picture.
    queue->runOne();
    send(0);
    for (int i = 1; i < VideoStream::queueBound; ++i)
        send(1 + static_cast<std::size_t>(i % 2));
    send(2); // beyond the bound: dropped up to the next key frame
    ASSERT_EQ(requests, 1);
    // Picture 0 is decoded, which leaves the bound less one waiting. Without replacement, the
    // answer would fill the last place and picture 4 would start a new drop.
    queue->runOne(); // the decoder takes one picture: there is room again
    send(3);         // the answer
    send(4);
    queue->runAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1) << "the picture after the answer finds room";
    EXPECT_EQ(stream.counters().handed, 3u) << "the first picture, the answer and the one after it";
    // One picture beyond the bound, plus the bound less one that still waited when the answer
    // came.
    EXPECT_EQ(stream.queueCounters().dropped, static_cast<std::uint64_t>(1 + VideoStream::queueBound - 1));
}

// A key frame that takes several picture periods to decode (here: its recording blocks) keeps
// the pictures behind it waiting, up to the bound, instead of dropping up to the next key frame.
TEST(VideoStreamBound, PicturesWaitBehindASlowKeyFrame) {
    struct SlowKeyFrame : MovieSampleSink {
        std::mutex lock;
        std::condition_variable changed;
        bool inside = false, released = false;
        void append(const Sample&, bool keyframe) override {
            // Deltas pass at once; only the key frame holds up the decode thread.
            if (!keyframe)
                return;
            std::unique_lock guard(lock);
            inside = true;
            changed.notify_all();
            // The wait gives up the lock while it sleeps, so the test can take it to read `inside`
            // and set `released`. The predicate guards against spurious wakeups.
            changed.wait(guard, [this] { return released; });
        }
    };
    const auto hevc = fixtureStream("main8.hevc");
    auto slow = std::make_shared<SlowKeyFrame>();
    VideoStream stream; // its own decode thread
    int requests = 0;
    stream.setKeyframeRequest([&] { ++requests; });
    stream.setMovie(slow);
    stream.apply(hevc.sets, false);
    stream.enqueue(hevc.pictures[0].data, true, false);
    {
        std::unique_lock guard(slow->lock);
        // The key frame must have left the waiting line before the next pictures are sent;
        // otherwise it might take one of the places and the counts would depend on thread timing.
        ASSERT_TRUE(slow->changed.wait_for(guard, std::chrono::seconds(5), [&] { return slow->inside; }));
    }
    for (int i = 0; i < VideoStream::queueBound; ++i)
        stream.enqueue(hevc.pictures[1 + static_cast<std::size_t>(i % 2)].data, false, false);
    EXPECT_EQ(requests, 0);
    stream.enqueue(hevc.pictures[1].data, false, false);
    EXPECT_EQ(requests, 1) << "one picture beyond the bound";
    {
        std::lock_guard guard(slow->lock);
        // Set under the lock, so the decode thread cannot check the flag just before the change
        // and then sleep through the notification.
        slow->released = true;
    }
    slow->changed.notify_all();
    // The decode thread works on its own schedule, so the test waits for the key frame and at
    // least one picture behind it.
    EXPECT_TRUE(waitFor([&] { return stream.counters().handed >= 2; }));
    // This count includes the picture being decoded: the key frame and a full bound behind it. The
    // bound itself limits only those that wait.
    EXPECT_EQ(stream.queueCounters().mostQueued, VideoStream::queueBound + 1);
    EXPECT_EQ(stream.queueCounters().dropped, 1u);
}

TEST_F(VideoStreamTest, ColourPayloadsOutsideTheLimitsAreIgnored) {
    const Bytes frame = readFile(fixturePath("prores4444.bin"));
    // Width and height take two bytes each, high byte first, so these four bytes are a complete 64
    // x 64 header with nothing after it.
    stream.enqueueColor(Bytes{0, 64, 0, 64}); // no frame byte
    stream.enqueueColor(colorPayload(0, 64, frame));
    // One more than the largest side accepted, which is 8192.
    stream.enqueueColor(colorPayload(64, 8193, frame));
    settle();
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(colorFailures, 0);

    stream.enqueueColor(colorPayload(8192, 8192, Bytes{1}));
    settle();
    EXPECT_EQ(sizes, std::vector<QSize>{QSize(8192, 8192)}) << "the largest size is accepted";
    // The size arrives although decoding fails, since the description is installed from the header
    // before the frame is decoded.
    EXPECT_EQ(colorFailures, 1) << "a frame that does not decode is a colour failure";
}

TEST_F(VideoStreamTest, ColourPicturesAreKeyFramesAndANewSizeReinstalls) {
    const auto hevc = fixtureStream("main8.hevc");
    const Bytes frame = readFile(fixturePath("prores4444.bin"));
    stream.apply(hevc.sets, false);
    settle();
    stream.enqueueColor(colorPayload(64, 64, frame));
    // The same size again needs no new description, so it adds no entry to `sizes`.
    stream.enqueueColor(colorPayload(64, 64, frame));
    settle();
    EXPECT_EQ(handed(), 2u);
    // The frame bytes are the same as before; the size that is reported comes from the payload
    // header.
    stream.enqueueColor(colorPayload(32, 32, frame));
    settle();
    EXPECT_EQ(handed(), 3u) << "shown at once after the new description";
    // The first entry belongs to the HEVC sets. The colour pictures are 64 x 64 too, but they need
    // a description of their own and so report again.
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(64, 64), QSize(64, 64), QSize(32, 32)}));

    // After colour pictures, the HEVC sets applied before them are applied again.
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    settle();
    // The sets equal the ones applied at the start, yet they are installed anew because colour
    // pictures had taken their place.
    EXPECT_EQ(sizes.size(), 4u);
    EXPECT_EQ(handed(), 4u);
    EXPECT_EQ(colorFailures, 0);
}

// One pixel of the snapshot and the colour it should have.
struct Patch {
    int x, y;
    Rgb colour;
};

// The tolerance depends on the fixture, because lossy coding and chroma handling shift the colours
// by different amounts.
struct ColourCase {
    const char* fixture;
    std::vector<Patch> patches;
    int tolerance;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.fixture; }

// The parameter interface is added on its own because `VideoStreamTest` is already a test;
// `TestWithParam` would bring in a second `Test` base.
class SnapshotColours : public VideoStreamTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SnapshotColours, MatchTheKnownPatches) {
    const ColourCase& c = GetParam();
    const auto hevc = fixtureStream(c.fixture);
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    settle();
    const QImage image = stream.snapshot();
    // Stops here on a wrong size, so the patches below are read inside the image.
    ASSERT_EQ(image.size(), QSize(64, 64));
    for (const Patch& p : c.patches)
        EXPECT_TRUE(near(image.pixel(p.x, p.y), p.colour, c.tolerance)) << c.fixture << " at " << p.x << ", " << p.y;
}

// The middle of each 32 x 32 quadrant, away from the edges where coding and chroma subsampling
// blend colours.
const std::vector<Patch> quadrants{
    {16, 16, {255, 0, 0}}, {48, 16, {0, 255, 0}}, {16, 48, {0, 0, 255}}, {48, 48, {255, 255, 255}}};
// Columns 10, 11 and 12 go from red to blue and back. With halved chroma, columns 10 and 11 would
// share one sample and blend, so this passes only when 4:4:4 keeps its full resolution.
const std::vector<Patch> columns{
    {10, 20, {255, 0, 0}}, {11, 20, {0, 0, 255}}, {12, 40, {255, 0, 0}}, {48, 16, {255, 255, 0}}, {48, 48, {255, 255, 255}}};

// GoogleTest accepts only letters, digits and underscores in the names, while the fixture names
// contain dots and hyphens; `caseName` supplies the suffix.
INSTANTIATE_TEST_SUITE_P(Streams, SnapshotColours,
                         ::testing::Values(ColourCase{"main8.hevc", quadrants, 10},
                                           ColourCase{"main10.hevc", quadrants, 10},
                                           ColourCase{"main444.hevc", columns, 12},
                                           ColourCase{"main444-10.hevc", columns, 12}),
                         [](const auto& info) { return caseName(info.param.fixture); });

TEST_F(VideoStreamTest, MotionSnapshotUnpacksTheStackedPlanes) {
    const auto hevc = fixtureStream("motion.hevc"); // coded losslessly
    stream.apply(hevc.sets, true);
    feed(hevc, 0, true);
    settle();
    const QImage image = stream.snapshot();
    ASSERT_EQ(image.size(), QSize(64, 32));
    EXPECT_TRUE(near(image.pixel(16, 8), {255, 0, 0}, 0));
    EXPECT_TRUE(near(image.pixel(48, 8), {0, 255, 0}, 0));
    EXPECT_TRUE(near(image.pixel(16, 24), {0, 0, 255}, 0));
    // Three different values between the extremes show both a wrong plane order and a wrong range,
    // and with lossless coding the match can be exact.
    EXPECT_TRUE(near(image.pixel(48, 24), {10, 200, 60}, 0));
    EXPECT_EQ(qAlpha(image.pixel(48, 24)), 255);
}

TEST_F(VideoStreamTest, ProResSnapshotKeepsAlpha) {
    // The other tests pass raw bytes to `enqueueColor`; this one goes through the overload for a
    // parsed frame.
    const ToviColorFrame frame(colorPayload(64, 64, readFile(fixturePath("prores4444.bin"))), 1.0);
    ASSERT_TRUE(frame.layout()) << "the fixture is a colour frame as the session receives it";
    stream.enqueueColor(frame);
    settle();
    const QImage image = stream.snapshot();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_TRUE(near(image.pixel(16, 16), {255, 0, 0}, 6));
    EXPECT_TRUE(near(image.pixel(48, 16), {0, 255, 0}, 6));
    EXPECT_TRUE(near(image.pixel(16, 48), {0, 0, 255}, 6));
    // 1020 / 1023 * 255 is about 254, so even an exact conversion does not reach 255.
    EXPECT_GE(qAlpha(image.pixel(16, 48)), 252) << "the fixture codes opaque as 1020 of 1023";
    // Only alpha is checked in this quadrant, because the colour of a fully transparent pixel has
    // no visible meaning.
    EXPECT_EQ(qAlpha(image.pixel(48, 48)), 0);
}

// Greys of the HDR fixtures, left to right: black, about 110 cd/m², 203 cd/m² (SDR white), brighter.
std::array<QRgb, 4> greys(const QImage& image) {
    // The middle of four bars, each 16 pixels wide, on one row.
    return {image.pixel(8, 32), image.pixel(24, 32), image.pixel(40, 32), image.pixel(56, 32)};
}

TEST_F(VideoStreamTest, PqIsToneMappedWithSdrWhiteNearWhite) {
    const auto hevc = fixtureStream("pq.hevc");
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    settle();
    const auto g = greys(stream.snapshot());
    // Only green is compared with the levels; the loop at the end ties red and blue to it.
    EXPECT_LE(qGreen(g[0]), 6);
    EXPECT_GE(qGreen(g[1]), 170);
    EXPECT_LE(qGreen(g[1]), 215);
    EXPECT_GE(qGreen(g[2]), 228);
    EXPECT_LE(qGreen(g[2]), 250) << "highlights above SDR white keep room";
    EXPECT_GE(qGreen(g[3]), 250);
    for (QRgb pixel : g) {
        EXPECT_NEAR(qRed(pixel), qGreen(pixel), 3) << "greys stay neutral";
        EXPECT_NEAR(qBlue(pixel), qGreen(pixel), 3);
    }
}

TEST_F(VideoStreamTest, HlgReferenceWhiteMatchesPq) {
    // The second stream is applied without a clear in between, so its different sets must replace
    // the decoder by themselves.
    auto shown = [this](const char* name) {
        const auto hevc = fixtureStream(name);
        stream.apply(hevc.sets, false);
        feed(hevc, 0);
        settle();
        return stream.snapshot();
    };
    const QImage pq = shown("pq.hevc");
    const QImage hlg = shown("hlg.hevc");
    EXPECT_LE(qGreen(hlg.pixel(8, 32)), 6);
    // On the sRGB curve a linear quarter is about 0.537, and 0.537 * 255 gives 137.
    EXPECT_NEAR(qGreen(hlg.pixel(24, 32)), 137, 12) << "half signal is a quarter of SDR white";
    // The last bar of the HLG fixture is compared with the third of the PQ one, because those two
    // hold the same luminance.
    EXPECT_NEAR(qGreen(hlg.pixel(56, 32)), qGreen(pq.pixel(40, 32)), 4) << "75 % HLG is 203 cd/m²";
}

TEST_F(VideoStreamTest, ExpectedHdrTurnsAnUntaggedStreamIntoPq) {
    const auto hevc = fixtureStream("pq-untagged.hevc");
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    settle();
    const int sdr = qGreen(stream.snapshot().pixel(40, 32));
    // PQ codes 203 cd/m² as about 0.58 of the signal; taken as an ordinary video level, that is
    // 0.58 * 255 = 148.
    EXPECT_NEAR(sdr, 148, 4) << "shown as BT.709 video range";

    stream.clear();
    // Has to come after `clear()`, which resets it, and before the sets to which it applies.
    stream.setExpectsHDR(true);
    stream.apply(hevc.sets, false);
    feed(hevc, 0);
    settle();
    EXPECT_GE(qGreen(stream.snapshot().pixel(40, 32)), 228);

    stream.clear();
    EXPECT_FALSE(stream.expectsHDR()) << "clear() forgets the announcement";
}

// The expected counts follow the area in units of 1920 x 1080, rounded up, with at most half the
// cores and at least one thread. 1920 x 1200 is 1.11 units and gets 2; 3840 x 2160 is 4 units, but
// 6 cores allow only 3.
TEST(DecoderThreads, FollowThePictureSizeAndTheCores) {
    struct Case {
        int width, height;
        unsigned cores;
        int threads;
    };
    for (const Case& c : {Case{64, 64, 16, 1}, Case{1920, 1080, 16, 1}, Case{1920, 1200, 16, 2},
                          Case{1920, 3240, 16, 3}, Case{3840, 2160, 32, 4}, Case{3840, 2160, 6, 3},
                          Case{3840, 2160, 1, 1}, Case{3840, 2160, 0, 1}, Case{0, 0, 8, 1}})
        EXPECT_EQ(VideoDecoder::threadsFor(c.width, c.height, c.cores), c.threads)
            << c.width << " x " << c.height << " on " << c.cores << " cores";
    EXPECT_EQ(VideoDecoder::threadsFor(1920, 1080, 16, true), 2) << "4:4:4 counts twice";
    // Four units count as eight, which is just half of 16 cores; with 15 cores the half rounds
    // down to 7.
    EXPECT_EQ(VideoDecoder::threadsFor(3840, 2160, 16, true), 8);
    EXPECT_EQ(VideoDecoder::threadsFor(3840, 2160, 15, true), 7) << "at most half the cores";
}

} // namespace
} // namespace tovi
