// Sound between the devices over a real session with the reference host, on the private sound
// server: the Mac's 440 Hz sine played into the null sink and heard on its monitor (again after
// switching listening off and on), and the sine microphone lent to the Mac until view-only mode
// takes it back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MediaTestSupport.h"
#include "support/HostRecord.h"
#include "support/ServicesSession.h"
#include "tovi/media/ToviDesktopMedia.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;
using testing::spinUntil;

constexpr double tone = 440;            // the reference host's sound, and the sine microphone
constexpr std::size_t window = 9600;    // 0.2 s at 48 kHz

struct SoundAgainstHostTest : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("tovi-sound-host-" + std::to_string(::getpid()));
    std::string record = (root / "record.jsonl").string();
    fs::path micFile = root / "mic.pcm";
    testing::ServicesSession session;
    std::shared_ptr<Scheduler> main; // the session's main thread

    void SetUp() override {
        if (!testing::soundServer()) GTEST_SKIP() << "no sound server (run through scripts/test.sh, which starts one)";
        fs::create_directories(root);
        ASSERT_TRUE(session.open({"--record", record, "--mic-file", micFile.string()}, {}, root / "tovi.conf",
                                 [this](ServiceOptions& options, const std::shared_ptr<Scheduler>& main) {
                                     this->main = main;
                                     options.sound.player = [main] {
                                         return ToviAudioPlayer::create(*main, ToviDesktopMedia::audioOutputs());
                                     };
                                     options.sound.microphone = ToviDesktopMedia::micCaptures(main);
                                 }));
    }
    void TearDown() override {
        session.close();
        fs::remove_all(root);
    }
    HostSound& sound() { return *session.services->sound; }
    const HostStateValues& host() { return session.services->host->values(); }
    std::vector<nlohmann::json> recorded(const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (const auto& line : testing::hostRecord(record))
            if (line.is_object() && line["kind"] == kind) out.push_back(line);
        return out;
    }
    std::vector<int> states(const std::string& kind) {
        std::vector<int> out;
        for (const auto& line : recorded(kind)) out.push_back(line["value"].get<int>());
        return out;
    }
    std::uintmax_t micBytes() { return fs::exists(micFile) ? fs::file_size(micFile) : 0; }
};

TEST_F(SoundAgainstHostTest, TheMacsSoundReachesTheSink) {
    ASSERT_TRUE(spinUntil([&] { return sound().hostSharesAudio(); }, 5));
    // The null sink's monitor, as a microphone of 48 kHz chunks.
    testing::Heard sink(48000);
    auto monitor = ToviDesktopMedia::micCaptures(main, QString("ToviLoopback"))();
    std::optional<std::string> monitorError;
    monitor->start([&](Bytes chunk) { sink.add(chunk); }, [&](std::string text) { monitorError = text; });
    ASSERT_TRUE(spinUntil([&] { return sink.count() >= 2 * window || monitorError; }, 5)) << "the monitor records";
    ASSERT_FALSE(monitorError) << *monitorError;
    EXPECT_LT(sink.amplitude(tone, window), 0.05) << "no tone before listening";

    sound().listenToHost(true);
    EXPECT_TRUE(sound().playsHostAudio());
    EXPECT_FALSE(sound().audioError());
    EXPECT_TRUE(spinUntil([&] { return sink.amplitude(tone, window) > 0.2; }, 5))
        << "the Mac's sine of amplitude 0.5 reaches the sink: " << sink.amplitude(tone, window);
    EXPECT_LT(sink.amplitude(1000, window), 0.05) << "and it is the tone, not noise";

    sound().listenToHost(false);
    EXPECT_TRUE(spinUntil([&] { return sink.amplitude(tone, window) < 0.05; }, 3)) << "the sound stops with listening";
    ASSERT_TRUE(spinUntil([&] { return states("toviAudioState") == std::vector<int>{1, 0}; }, 3));

    // The Mac answers the 0 with its own "not sending": the rows stay, and listening plays again.
    spinUntil([] { return false; }, 0.5);
    EXPECT_TRUE(sound().hostSharesAudio());
    sound().listenToHost(true);
    EXPECT_TRUE(sound().playsHostAudio());
    EXPECT_TRUE(spinUntil([&] { return sink.amplitude(tone, window) > 0.2; }, 5)) << "the tone is back";
    monitor->stop();
    EXPECT_EQ(states("toviAudioState"), (std::vector<int>{1, 0, 1}));
}

TEST_F(SoundAgainstHostTest, TheMicrophoneReachesTheMacUntilViewOnly) {
    ASSERT_TRUE(spinUntil([&] { return host().remoteMicTargetDevice.has_value(); }, 5));
    sound().setRemoteMic(true);
    ASSERT_FALSE(sound().remoteMicError()) << *sound().remoteMicError();
    EXPECT_TRUE(spinUntil([&] { return host().remoteMicActive; }, 5)) << "the host reports the feed active";
    ASSERT_TRUE(spinUntil([&] { return micBytes() >= 96000; }, 5)) << "a second of sound reaches the Mac";

    // What the Mac received is the sine microphone, as 48 kHz samples.
    std::ifstream in(micFile, std::ios::binary);
    testing::Heard heard(48000);
    heard.add(Bytes(std::istreambuf_iterator<char>(in), {}));
    const auto [loudness, frequency] = heard.measure(48000);
    EXPECT_GT(loudness, 0.05);
    EXPECT_NEAR(frequency, tone, 10);
    EXPECT_GT(heard.amplitude(tone, 48000), 0.05);

    session.client->setViewOnly(true);
    EXPECT_TRUE(spinUntil([&] { return !sound().capturing() && !host().remoteMicActive; }, 3));
    EXPECT_TRUE(spinUntil([&] { return states("toviMicState") == std::vector<int>{1, 0}; }, 3));
    const auto stoppedAt = micBytes();
    sound().setRemoteMic(true); // view-only: nothing at all
    spinUntil([] { return false; }, 0.4);
    EXPECT_LE(micBytes(), stoppedAt + 2 * ToviMicCapture::chunkBytes) << "at most what was already on its way";
    EXPECT_EQ(states("toviMicState"), (std::vector<int>{1, 0}));
    const auto chunks = recorded("toviMicPCM");
    ASSERT_FALSE(chunks.empty());
    for (const auto& chunk : chunks) EXPECT_EQ(chunk["length"], ToviMicCapture::chunkBytes);
}

} // namespace
} // namespace tovi
