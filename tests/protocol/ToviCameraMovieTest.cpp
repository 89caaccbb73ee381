// Camera movies written from generated pictures, read back with libavformat.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tovi/media/ToviCameraMovie.h"
#include "tovi/core/Uuid.h"

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// Gives a test a directory of its own under the system's temporary folder and removes it with its
// contents at scope end. Declare it before the movie, so that it is destroyed after the movie has
// cleaned up.
struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("tovi-movie-" + Uuid::random().string());
    TempFolder() { fs::create_directory(path); }
    ~TempFolder() { fs::remove_all(path); }
    // Names beginning with a dot are listed too, so a hidden leftover makes a test fail. The
    // iterator has no fixed order, so compare only lists of at most one name.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path)) out.push_back(entry.path().filename());
        return out;
    }
};

struct Probe {
    int width = 0, height = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVRational timeBase{0, 1};
    std::vector<std::int64_t> times;
    double duration = 0;
};

// Opens the file, takes the picture size, codec and time base from its single stream, then reads
// it packet by packet to collect the times. A file that can't be opened or has more or fewer
// streams than one gives nullopt.
std::optional<Probe> probe(const fs::path& file) {
    AVFormatContext* format = nullptr;
    // libavformat frees the context itself when opening fails, so there is nothing to close on
    // this path.
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    Probe p;
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
        avformat_close_input(&format);
        return std::nullopt;
    }
    const AVStream* stream = format->streams[0];
    p.width = stream->codecpar->width;
    p.height = stream->codecpar->height;
    p.codec = stream->codecpar->codec_id;
    p.timeBase = stream->time_base;
    // The stream counts its duration in ticks of its time base; the product is in seconds.
    p.duration = stream->duration * av_q2d(stream->time_base);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // Times stay in ticks and in the order they are read, so a test can compare them exactly,
        // without rounding.
        p.times.push_back(packet->pts);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return p;
}

// A clock the test moves.
struct FakeClock {
    double now = 100;
    ToviCameraMovie::Clock clock() {
        return [this] { return Seconds(now); };
    }
};

// Turns the completion callback into a return value. The callback writes to a local variable, so
// it has to run before movie.finish returns; the expectation checks that it did.
ToviMediaResult<fs::path> finish(ToviCameraMovie& movie) {
    std::optional<ToviMediaResult<fs::path>> out;
    movie.finish([&](ToviMediaResult<fs::path> result) { out = std::move(result); });
    EXPECT_TRUE(out) << "completion called at once";
    return out ? *out : ToviMediaResult<fs::path>(ToviMediaError{"no completion"});
}

} // namespace

TEST(ToviCameraMovie, WritesAnH264MovieWithStrictlyIncreasingTimes) {
    TempFolder folder;
    FakeClock time;
    // The odd size 639 x 479 is there to be rounded up to the even 640 x 480.
    auto created = ToviCameraMovie::create(ToviImage::filled(639, 479, 0, 0, 255), folder.path, time.clock());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ToviCameraMovie>>(created));
    auto movie = std::move(std::get<std::unique_ptr<ToviCameraMovie>>(created));
    EXPECT_EQ(movie->width(), 640);
    EXPECT_EQ(movie->height(), 480);
    EXPECT_TRUE(fs::is_directory(movie->work()));
    EXPECT_TRUE(movie->work().filename().string().starts_with(".Tovi-Camera-"));

    time.now += 3; // the first frame is at zero however late it comes
    EXPECT_FALSE(movie->append(ToviImage::filled(639, 479, 0, 0, 255)));
    // Times count from creation, when the clock read 100. This frame comes at 103.5, so it lies at
    // 3.5 s, or 2100 ticks of 1/600 s.
    time.now += 0.5;
    EXPECT_FALSE(movie->append(ToviImage::filled(320, 100, 0, 255, 0))); // letterboxed
    EXPECT_FALSE(movie->append(ToviImage::filled(100, 320, 255, 0, 0))); // same instant: one tick later
    time.now += 0.25;
    EXPECT_FALSE(movie->append(ToviImage::filled(1280, 960, 9, 9, 9)));
    time.now += 1;
    const auto url = movie->url();
    auto result = finish(*movie);
    // The message is evaluated only when the assertion fails; on success std::get would throw,
    // since the result holds a path.
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<ToviMediaError>(result).description;
    EXPECT_EQ(std::get<fs::path>(result), url);
    EXPECT_EQ(folder.names(), std::vector<std::string>{url.filename().string()});
    EXPECT_TRUE(url.filename().string().starts_with("Tovi-Camera-"));

    const auto p = probe(url);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codec, AV_CODEC_ID_H264);
    EXPECT_EQ(p->width, 640);
    EXPECT_EQ(p->height, 480);
    EXPECT_EQ(p->timeBase.num, 1);
    EXPECT_EQ(p->timeBase.den, 600);
    // 3.5 s gives 2100, the frame at the same instant is moved to 2101, and 3.75 s gives 2250.
    EXPECT_EQ(p->times, (std::vector<std::int64_t>{0, 2100, 2101, 2250}));
    EXPECT_NEAR(p->duration, 4.75, 0.01) << "the movie ends when it was finished";
}

TEST(ToviCameraMovie, FinishingWithoutFramesLeavesNothing) {
    TempFolder folder;
    auto created = ToviCameraMovie::create(ToviImage::filled(64, 64, 0, 0, 0), folder.path);
    auto movie = std::move(std::get<std::unique_ptr<ToviCameraMovie>>(created));
    auto result = finish(*movie);
    ASSERT_TRUE(std::holds_alternative<ToviMediaError>(result));
    EXPECT_EQ(std::get<ToviMediaError>(result), ToviMediaError::fileWriteUnknown());
    EXPECT_TRUE(folder.names().empty());
}

TEST(ToviCameraMovie, DroppingAnUnfinishedMovieLeavesNothing) {
    TempFolder folder;
    {
        auto created = ToviCameraMovie::create(ToviImage::filled(64, 64, 0, 0, 0), folder.path);
        // A reference leaves the ownership in created, so the end of the block destroys the movie
        // without a finish.
        auto& movie = std::get<std::unique_ptr<ToviCameraMovie>>(created);
        EXPECT_FALSE(movie->append(ToviImage::filled(64, 64, 0, 0, 0)));
    }
    EXPECT_TRUE(folder.names().empty());
}

TEST(ToviCameraMovie, CreationFailuresLeaveNothing) {
    TempFolder folder;
    const auto file = folder.path / "plain-file";
    { std::ofstream(file) << "x"; }
    // The first folder lacks even its parent, the second is a regular file; neither can take a
    // movie.
    for (const fs::path& where : {folder.path / "missing" / "deeper", file}) {
        auto created = ToviCameraMovie::create(ToviImage::filled(64, 64, 0, 0, 0), where);
        ASSERT_TRUE(std::holds_alternative<ToviMediaError>(created)) << where;
        EXPECT_FALSE(std::get<ToviMediaError>(created).description.empty());
    }
    auto empty = ToviCameraMovie::create(ToviImage{}, folder.path);
    EXPECT_TRUE(std::holds_alternative<ToviMediaError>(empty));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"plain-file"});
}

TEST(ToviCameraMovie, AppendingAfterFinishFails) {
    TempFolder folder;
    auto created = ToviCameraMovie::create(ToviImage::filled(64, 64, 0, 0, 0), folder.path);
    auto movie = std::move(std::get<std::unique_ptr<ToviCameraMovie>>(created));
    EXPECT_FALSE(movie->append(ToviImage::filled(64, 64, 0, 0, 0)));
    finish(*movie);
    // append returns an error or nullopt, so a true value means the frame was refused.
    EXPECT_TRUE(movie->append(ToviImage::filled(64, 64, 0, 0, 0)));
    EXPECT_FALSE(movie->append(ToviImage{}) == std::nullopt);
}

namespace {

// Counts the calls and lets the test decide whether access is granted. The movie shares it through
// a shared_ptr, so the counts can still be read after the movie is gone.
struct CountingAccess final : SecurityScopedAccess {
    bool grant = true;
    int begins = 0, ends = 0;
    bool begin(const fs::path&) override {
        ++begins;
        return grant;
    }
    void end(const fs::path&) override { ++ends; }
};

} // namespace

TEST(ToviCameraMovie, FolderAccessIsHeldUntilTheEnd) {
    TempFolder folder;
    auto access = std::make_shared<CountingAccess>();
    {
        auto created = ToviCameraMovie::create(ToviImage::filled(64, 64, 0, 0, 0), folder.path, uptime, access);
        auto& movie = std::get<std::unique_ptr<ToviCameraMovie>>(created);
        EXPECT_FALSE(movie->append(ToviImage::filled(64, 64, 0, 0, 0)));
        EXPECT_EQ(access->ends, 0);
        EXPECT_TRUE(std::holds_alternative<fs::path>(finish(*movie)));
        EXPECT_EQ(access->ends, 1);
    }
    // finish has already ended the access, so the destructor must not end it again.
    EXPECT_EQ(access->ends, 1) << "ended once";

    // Access is begun before the folder turns out to be unusable, which is why both counts rise to
    // 2.
    ToviCameraMovie::create(ToviImage::filled(64, 64, 0, 0, 0), folder.path / "missing" / "deeper", uptime, access);
    EXPECT_EQ(access->begins, 2);
    EXPECT_EQ(access->ends, 2) << "a failed creation gives its access back";

    // From here begin returns false. The movie must still be created, but without a matching end
    // call.
    access->grant = false;
    {
        auto created = ToviCameraMovie::create(ToviImage::filled(64, 64, 0, 0, 0), folder.path, uptime, access);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ToviCameraMovie>>(created)) << "access refused is no error";
    }
    EXPECT_EQ(access->ends, 2) << "access never granted is never ended";
}
