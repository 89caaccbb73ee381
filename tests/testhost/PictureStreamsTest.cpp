// Shared picture streams: one encoder for the sessions that watch the same picture, parameter
// sets for each newcomer, the encoder gone with its last watcher, and encoding off the sessions'
// queue.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/HevcDecoder.h"
#include "testhost/PictureStreams.h"

namespace tovi::testhost {
namespace {

// Drives PictureStreams through watchers that record what they are handed, first on a hand-moved
// clock and finally on real threads. At 10 pictures a second the first falls at time 0 and the
// rest every 0.1 s, which is where the expected counts come from. A watch lasts as long as its
// subscription, so resetting one is how a watcher leaves.
const EncoderSettings small{160, 96, 10, 1'000'000};

// Keeps each picture it is given, in order. The callbacks from delivery() capture this object's
// address, so it must stay in place and outlive its subscription; the tests declare watchers
// before subscriptions for that reason.
struct Watcher {
    std::vector<StreamPicture> pictures;
    bool ready = true;
    PictureStreams::Delivery delivery() {
        return {[this](StreamPicture p) { pictures.push_back(std::move(p)); }, [this] { return ready; }, {}};
    }
    // Decodes everything received so far with a decoder that starts with the first sets.
    int decodable() {
        // A new decoder on each call replays the whole history, so decodable() can be called
        // repeatedly. A result equal to pictures.size() means that no picture arrived without the
        // sets or earlier pictures it depends on.
        testing::HevcDecoder decoder;
        int decoded = 0;
        for (const auto& p : pictures) {
            if (p.sets) decoder.apply(*p.sets);
            if (decoder.decode(p.picture.payload)) ++decoded;
        }
        return decoded;
    }
};

class PictureStreamsTest : public ::testing::Test {
protected:
    // Time moves only through advance(), so the counts are exact. The queue is declared before the
    // streams that refer to it and is therefore destroyed after them.
    ManualScheduler queue;
    PictureStreams streams{queue, [this] { return 1000.0 + queue.now().count(); }};
};

TEST_F(PictureStreamsTest, SessionsOfOnePictureShareAnEncoderAndEachStartsDecodable) {
    Watcher first, second, window;
    auto a = streams.watch({small, 0}, first.delivery());
    // Pictures fall at 0, 0.1, 0.2 and 0.3 s, four in all. Stopping halfway between two ticks
    // keeps rounding from changing the count.
    queue.advance(Seconds(0.35));
    ASSERT_EQ(first.pictures.size(), 4u);
    ASSERT_TRUE(first.pictures[0].sets);
    EXPECT_TRUE(first.pictures[0].picture.isKeyframe);

    auto b = streams.watch({small, 0}, second.delivery());
    auto c = streams.watch({small, 103}, window.delivery()); // another source: another stream
    EXPECT_EQ(streams.streamCount(), 2u);
    queue.advance(Seconds(0.5));
    ASSERT_FALSE(second.pictures.empty());
    EXPECT_TRUE(second.pictures[0].sets) << "a newcomer starts with sets and a key frame";
    EXPECT_TRUE(second.pictures[0].picture.isKeyframe);
    // The first four came before the newcomer. From there on the sets sent for the second watcher
    // must not reach the first, which has had them since its first picture.
    for (std::size_t i = 4; i < first.pictures.size(); ++i) EXPECT_FALSE(first.pictures[i].sets) << i;
    EXPECT_EQ(first.decodable(), static_cast<int>(first.pictures.size()));
    EXPECT_EQ(second.decodable(), static_cast<int>(second.pictures.size()));
    EXPECT_EQ(window.decodable(), static_cast<int>(window.pictures.size()));

    a.reset();
    // The second watcher still holds the shared stream, so one of its two watchers leaving changes
    // nothing.
    EXPECT_EQ(streams.streamCount(), 2u);
    b.reset();
    c.reset();
    EXPECT_EQ(streams.streamCount(), 0u) << "the last watcher takes its encoder with it";
    // A stream that is gone must not leave a timer behind on the queue.
    EXPECT_EQ(queue.pendingTimers(), 0u);
}

TEST_F(PictureStreamsTest, AWatcherThatMissedAPictureWaitsForAKeyFrameWithSets) {
    Watcher busy, steady;
    auto a = streams.watch({small, 0}, busy.delivery());
    auto b = streams.watch({small, 0}, steady.delivery());
    queue.advance(Seconds(0.25));
    // About three pictures pass while this watcher is not ready. Later ones may build on those, so
    // it cannot simply resume with the next picture.
    busy.ready = false;
    queue.advance(Seconds(0.3));
    // This count is also the index of the first picture delivered once the watcher is ready again.
    const auto before = busy.pictures.size();
    busy.ready = true;
    queue.advance(Seconds(0.3));
    ASSERT_GT(busy.pictures.size(), before);
    EXPECT_TRUE(busy.pictures[before].sets);
    EXPECT_TRUE(busy.pictures[before].picture.isKeyframe);
    // The steady one went on undisturbed, and both decode every picture they were given.
    EXPECT_EQ(busy.decodable(), static_cast<int>(busy.pictures.size()));
    EXPECT_EQ(steady.decodable(), static_cast<int>(steady.pictures.size()));
    // The request goes through one subscription, so only that watcher gets the sets again,
    // although both share the stream. One more tick falls within the 0.1 s, which makes back() the
    // picture in question for both.
    a->requestKeyframe();
    queue.advance(Seconds(0.1));
    EXPECT_TRUE(busy.pictures.back().sets) << "a requested key frame brings the sets again";
    EXPECT_FALSE(steady.pictures.back().sets);
}

// A recording plays in its own order, round again from its first picture; a requested key frame
// is the recording's next one, with the sets. The payloads are markers: nothing decodes them.
TEST_F(PictureStreamsTest, ARecordingPlaysInOrderAndAKeyFrameRequestJumpsToItsNextKeyFrame) {
    auto recording = std::make_shared<RecordedStream>();
    recording->sets.sets = {{0x40, 0x01}, {0x42, 0x01}, {0x44, 0x01}};
    // Each payload is the picture's own index, 0 to 4, since size() is read before the push.
    // Pictures 0 and 3 are the key frames.
    for (const bool key : {true, false, false, true, false})
        recording->pictures.push_back({{static_cast<std::uint8_t>(recording->pictures.size())}, key});
    streams.setRecording(recording);
    Watcher watcher;
    auto watching = streams.watch({small, 0}, watcher.delivery());
    queue.advance(Seconds(0.65)); // 10 a second: pictures 0 to 4, then 0 and 1 again
    std::vector<int> order;
    for (const auto& p : watcher.pictures) order.push_back(p.picture.payload.at(0));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    ASSERT_TRUE(watcher.pictures[0].sets);
    EXPECT_EQ(watcher.pictures[0].sets->sets, recording->sets.sets);
    // This covers the key frames at positions 3 and 5 too: one that comes up in normal play
    // carries no sets.
    for (std::size_t i = 1; i < watcher.pictures.size(); ++i) EXPECT_FALSE(watcher.pictures[i].sets) << i;
    EXPECT_TRUE(watcher.pictures[3].picture.isKeyframe && !watcher.pictures[4].picture.isKeyframe);

    watching->requestKeyframe(); // next would be picture 2: the next key frame is 3
    queue.advance(Seconds(0.1));
    // Seven pictures so far plus the one tick since the request.
    ASSERT_EQ(watcher.pictures.size(), 8u);
    EXPECT_EQ(watcher.pictures.back().picture.payload.at(0), 3);
    EXPECT_TRUE(watcher.pictures.back().sets);
    watching->requestKeyframe(); // next would be 4, after the last key frame: round again at 0
    queue.advance(Seconds(0.1));
    EXPECT_EQ(watcher.pictures.back().picture.payload.at(0), 0);
    EXPECT_TRUE(watcher.pictures.back().sets);
}

TEST(PictureStreamsThreads, EncodingRunsOnTheStreamsOwnQueueAndPicturesArriveOnTheSessions) {
    ThreadScheduler sessions("sessions");
    std::thread::id sessionsThread;
    std::promise<void> known;
    // Only code running on the queue can tell its thread id. Waiting for the promise ensures the
    // id is written before other threads compare against it.
    sessions.post([&] {
        sessionsThread = std::this_thread::get_id();
        known.set_value();
    });
    known.get_future().wait();
    std::atomic<int> capturedOnSessions{0}, capturedElsewhere{0};
    // The second argument runs for each capture and here counts which thread it was called on. The
    // third supplies a separate threaded queue for the streams to work on.
    auto streams = std::make_unique<PictureStreams>(
        sessions,
        [&] {
            (std::this_thread::get_id() == sessionsThread ? capturedOnSessions : capturedElsewhere)++;
            return 0.0;
        },
        [](const std::string& name) { return std::make_unique<ThreadScheduler>(name); });
    std::atomic<int> delivered{0}, deliveredElsewhere{0};
    std::unique_ptr<PictureStreams::Subscription> watching;
    // Watching and, further down, leaving are both posted, so the subscription is only touched on
    // the sessions' queue.
    sessions.post([&] {
        watching = streams->watch({small, 0}, {[&](StreamPicture) {
                                                   delivered++;
                                                   if (std::this_thread::get_id() != sessionsThread) deliveredElsewhere++;
                                               },
                                               {},
                                               {}});
    });
    // Polls for at most 100 times 20 ms, about two seconds, and stops as soon as three pictures
    // have arrived.
    for (int i = 0; i < 100 && delivered < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(delivered, 3);
    EXPECT_EQ(deliveredElsewhere, 0);
    EXPECT_EQ(capturedOnSessions, 0);
    EXPECT_GE(capturedElsewhere, 3);
    std::promise<void> left;
    sessions.post([&] {
        watching.reset();
        EXPECT_EQ(streams->streamCount(), 0u);
        left.set_value();
    });
    // The posted task uses local variables by reference, so the test must not return before it has
    // run.
    left.get_future().wait();
}

} // namespace
} // namespace tovi::testhost
