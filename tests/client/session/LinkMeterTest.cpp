// The measured link in virtual time: windows, medians, the slow mark, pings, and the silence and
// unusable-path rules that declare a connection lost.

#include <gtest/gtest.h>

#include <bit>

#include "session/LinkMeter.h"
#include "support/FakeConnection.h"

namespace tovi {
namespace {

using testing::FakeConnection;

// Tests the link measurement from the bottom up: how samples become a median and maximum, how a
// history of medians sets the slow mark, and how a running LinkMeter pings, closes windows and
// declares losses. For the meter, a test fills `video` and `rtt`, advances the virtual clock, and
// then reads `windows`, `lost` and the pings found in the fake connection's written bytes. `start`
// comes before any of this, and `received` restarts the silence count.
TEST(MedianMaxTest, MedianAndMaximumOfAWindow) {
    struct Case {
        std::vector<double> samples;
        std::optional<MedianMax> expected;
    };
    // Samples may come unsorted. An even count averages the middle two, so 10, 20, 30, 40 gives
    // 25, and an empty window gives no value rather than zero.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{10, 20, 30, 40}, MedianMax{25, 40}},
        {{10.5, 11}, MedianMax{11, 11}}, // 10.75 rounds up
        {{30, 10, 20}, MedianMax{20, 30}},
        {{2.5}, MedianMax{3, 3}}, // halves away from zero
    };
    for (const auto& c : cases) EXPECT_EQ(MedianMax::of(c.samples), c.expected);
}

TEST(LinkHistoryTest, TheSlowMarkTakesTheMedianOfTheLastFiveMediansAndOnlyAwayFromHome) {
    // Sorted, these are 90, 100, 260, 300, 300, so the median is 260. The next line's median is
    // exactly 250 and is not slow: the mark needs more than 250.
    EXPECT_TRUE(LinkHistory::isSlowLink({100, 300, 300, 260, 90}));
    EXPECT_FALSE(LinkHistory::isSlowLink({100, 300, 250, 260, 90}));
    // Four medians are too few for a verdict, however high they are.
    EXPECT_FALSE(LinkHistory::isSlowLink({900, 900, 900, 900}));
    // The last five are 10, 10, 251, 251, 251 with median 251. All six together would give 130.5
    // and no mark.
    EXPECT_TRUE(LinkHistory::isSlowLink({10, 10, 10, 251, 251, 251})); // only the last five count

    auto window = [](std::int64_t median) { return LinkStats{60, 1, std::nullopt, MedianMax{median, median + 5}}; };
    LinkHistory home, away;
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(home.add(window(400), false));
        away.add(window(400), true);
    }
    EXPECT_FALSE(home.slowLink());
    EXPECT_TRUE(away.slowLink());
    // Six windows were added, so the oldest median has been dropped.
    EXPECT_EQ(away.recentRttMedians().size(), 5u);
    EXPECT_EQ(away.lastRttMaxMs(), 405);
    // A window without round trips keeps the history but replaces the latest statistics.
    away.add(LinkStats{}, true);
    EXPECT_EQ(away.latest(), LinkStats{});
    EXPECT_EQ(away.lastRttMaxMs(), 405);
    away.clear();
    EXPECT_FALSE(away.slowLink());
    EXPECT_FALSE(away.latest());
}

struct LinkMeterTest : ::testing::Test {
    ManualScheduler network;
    std::shared_ptr<FakeConnection> connection = std::make_shared<FakeConnection>();
    // Held apart from `connection` so a test can swap in a successor while the meter still runs
    // for the old one.
    ConnectionRef current = connection;
    VideoPath::Bookkeeping video;
    std::vector<double> rtt;
    std::vector<std::pair<double, LinkStats>> windows;
    std::vector<std::pair<double, std::string>> lost;
    std::unique_ptr<LinkMeter> meter;

    void SetUp() override {
        LinkMeter::Hooks hooks;
        hooks.current = [this] { return current; };
        // `exchange` hands the samples over and leaves empty ones behind, so each window counts
        // only what came since the last.
        hooks.takeVideo = [this] { return std::exchange(video, {}); };
        hooks.takeRtt = [this] { return std::exchange(rtt, {}); };
        hooks.windowClosed = [this](const ConnectionRef&, const LinkStats& s) { windows.emplace_back(now(), s); };
        hooks.lost = [this](const ConnectionRef&, const std::string& line) { lost.emplace_back(now(), line); };
        // The media clock and the timers share one virtual time, so ping payloads and loss times
        // can be compared directly.
        hooks.media = [this] { return now(); };
        hooks.wall = [] { return 1000.0; };
        meter = std::make_unique<LinkMeter>(network, std::move(hooks));
    }
    double now() const { return network.now().count(); }
    void advance(double seconds) { network.advance(Seconds(seconds)); }
    std::vector<double> pingTimes() const {
        std::vector<double> times;
        for (const auto& bytes : connection->written) {
            auto header = StreamMessage::parseHeader(bytes);
            if (header && header->kind == StreamMessageKind::ping) {
                const auto payload = Bytes(bytes.begin() + StreamMessage::headerLength, bytes.end());
                std::uint64_t bits = 0;
                // The payload is the media time as the bits of a double, most significant byte
                // first.
                for (auto b : payload) bits = (bits << 8) | b;
                times.push_back(std::bit_cast<double>(bits));
            }
        }
        return times;
    }
};

TEST_F(LinkMeterTest, PingsEveryQuarterSecondCarryTheMediaClockAndAWindowClosesEverySecond) {
    advance(10);
    meter->start(connection, false);
    video.frameCounter = 59;
    video.videoByteCount = 250'000;
    video.frameAgeSamples = {10, 20, 30, 40};
    rtt = {5, 7};
    advance(1.0);
    // The first ping leaves a quarter second after the start, not at the start itself.
    EXPECT_EQ(pingTimes(), (std::vector<double>{10.25, 10.5, 10.75, 11.0}));
    ASSERT_EQ(windows.size(), 1u);
    // 250,000 bytes in one second are 2,000,000 bits, hence 2.0. The round trips 5 and 7 give
    // median 6 and maximum 7.
    EXPECT_EQ(windows[0].second, (LinkStats{59, 2.0, MedianMax{25, 40}, MedianMax{6, 7}}));
    EXPECT_EQ(meter->worstRecentRttMs(), 7.0);
    advance(1.0); // an empty window still publishes
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].second, LinkStats{});
    EXPECT_EQ(meter->worstRecentRttMs(), 7.0); // kept until a window with round trips replaces it
}

TEST_F(LinkMeterTest, AWindowOfAReplacedConnectionPublishesNothingAndSendsNoPing) {
    meter->start(connection, false);
    // The meter was started for the old connection, which no longer matches `current`, so its
    // timers must do nothing.
    current = std::make_shared<FakeConnection>();
    advance(3);
    EXPECT_TRUE(windows.empty());
    EXPECT_TRUE(pingTimes().empty());
    EXPECT_TRUE(lost.empty());
}

TEST_F(LinkMeterTest, SilenceIsALossBetweenSixAndSixAndAQuarterSeconds) {
    meter->start(connection, false);
    advance(2);
    meter->received(); // silence starts at 2 s
    // At exactly 6 s the link still counts as alive, because the limit has to be exceeded. The
    // next quarter-second check, at 6.25 s, reports the loss.
    advance(6.0);
    EXPECT_TRUE(lost.empty());
    advance(0.25);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_GT(lost[0].first - 2, 6.0);
    EXPECT_LE(lost[0].first - 2, 6.25);
    EXPECT_EQ(lost[0].second, "connection silent for 6 s: lost");
    EXPECT_TRUE(connection->cancelled);
    advance(5); // reported once
    EXPECT_EQ(lost.size(), 1u);
}

TEST_F(LinkMeterTest, AWorstRoundTripOfTwoSecondsStretchesTheLimitToEightSeconds) {
    meter->start(connection, false);
    rtt = {1500, 2000};
    // The window has to close first: only then do the 2000 ms count towards the limit.
    advance(1);
    meter->received(); // silence starts at 1 s
    EXPECT_DOUBLE_EQ(meter->silenceLimit(), 8.0);
    advance(7.9);
    EXPECT_TRUE(lost.empty());
    // Brings the silence to 8.25 s. The check at exactly 8 s passes, and the one after it reports
    // the loss.
    advance(0.35);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].second, "connection silent for 8 s: lost");
}

TEST_F(LinkMeterTest, AnUnusablePathEndsAnAwaySessionAfterThreeSecondsButNotAHomeOne) {
    for (bool remote : {true, false}) {
        lost.clear();
        connection = std::make_shared<FakeConnection>();
        current = connection;
        meter->start(connection, remote);
        meter->viability(false);
        // Data on every step keeps the silence rule out of play, so only the unusable path can end
        // the session.
        for (int i = 0; i < 14; ++i) { // 3.5 s with data still arriving
            advance(0.25);
            meter->received();
        }
        if (remote) {
            ASSERT_EQ(lost.size(), 1u);
            EXPECT_EQ(lost[0].second, "connection not viable for 3 s: lost");
        } else {
            EXPECT_TRUE(lost.empty());
        }
        // The same meter is started again for the next round, so this one is ended first.
        meter->stop();
    }
}

TEST_F(LinkMeterTest, AFilesOnlySessionIsPingedAndWatchedButNotMeasured) {
    meter->start(connection, false, LinkMeter::Mode::filesOnly);
    advance(2);
    EXPECT_EQ(pingTimes().size(), 8u);
    EXPECT_TRUE(windows.empty());
    // Nothing was received since the start, so 6.5 s of silence passes the 6 s limit.
    advance(4.5);
    EXPECT_EQ(lost.size(), 1u); // a dead link during a transfer is noticed
}

TEST_F(LinkMeterTest, ResettingLivenessForgetsTimeSpentSuspended) {
    meter->start(connection, true);
    meter->viability(false);
    advance(2.9);
    meter->resetLiveness();
    // Without the reset the path would have been unusable for 5.8 s, well over the 3 s allowed
    // away from home. Counted afresh, 2.9 s stays under it.
    advance(2.9);
    EXPECT_TRUE(lost.empty());
}

} // namespace
} // namespace tovi
