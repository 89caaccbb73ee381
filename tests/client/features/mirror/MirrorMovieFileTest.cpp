// The camera movie of a screen mirror over the reference host's HEVC encoder, read back with
// libavformat: its times, its one file in the chosen folder, and what is left when it fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "MirrorMovieFile.h"
#include "MovieProbe.h"
#include "testhost/HevcEncoder.h"

using namespace tovi;
namespace fs = std::filesystem;

namespace {

struct MirrorMovieFileTest : ::testing::Test {
    fs::path folder;
    Seconds now{100};
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mirror-movie-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder); }

    // One still of a picture of this size, as the sharer sends it.
    static MirrorStill still(int width, int height, int shade) {
        std::string error;
        auto encoder = testhost::HevcEncoder::open({width, height, 30, 1'000'000, testhost::StreamProfile::main}, error);
        testhost::Picture picture;
        picture.resize(width, height);
        std::fill(picture.y.begin(), picture.y.end(), static_cast<std::uint8_t>(shade));
        return {encoder->parameterSets(), encoder->encode(picture, true)->payload};
    }
    std::shared_ptr<MirrorCameraMovie> create(const MirrorStill& first) {
        auto made = MirrorMovieFile::create(first, folder, [this] { return now; });
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<MirrorCameraMovie>>(made));
        return std::holds_alternative<std::shared_ptr<MirrorCameraMovie>>(made)
                   ? std::get<std::shared_ptr<MirrorCameraMovie>>(made) : nullptr;
    }
    static MirrorCameraMovie::Outcome finish(MirrorCameraMovie& movie) {
        std::optional<MirrorCameraMovie::Outcome> outcome;
        movie.finish([&](MirrorCameraMovie::Outcome o) { outcome = std::move(o); });
        EXPECT_TRUE(outcome) << "reported at once";
        return outcome.value_or(std::string("none"));
    }
    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path());
        return out;
    }
};

} // namespace

TEST_F(MirrorMovieFileTest, PicturesAsTheyArriveMakeOneMovieInTheFolder) {
    const auto first = still(320, 240, 40);
    auto movie = create(first);
    ASSERT_TRUE(movie);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_TRUE(entries()[0].filename().string().starts_with(".Tovi-Camera-")) << "a hidden work folder meanwhile";

    // The first picture at 0 though it came 3 s after creation; the next at its own offset; two
    // at once a tick apart; a picture of another size has no place in the track.
    EXPECT_FALSE(movie->append(first, Seconds(103)));
    EXPECT_FALSE(movie->append(still(320, 240, 90), Seconds(103.5)));
    EXPECT_FALSE(movie->append(still(320, 240, 140), Seconds(103.5)));
    EXPECT_FALSE(movie->append(still(160, 120, 140), Seconds(104)));
    const auto outcome = finish(*movie);
    ASSERT_TRUE(std::holds_alternative<fs::path>(outcome)) << std::get<std::string>(outcome);
    const auto file = std::get<fs::path>(outcome);

    ASSERT_EQ(entries(), std::vector<fs::path>{file}) << "the work folder is gone";
    EXPECT_TRUE(std::regex_match(file.filename().string(),
                                 std::regex("Tovi-Camera-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mov")));
    const auto probe = tovi::testing::probeMovie(file);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.tracks, 1);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_HEVC);
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    ASSERT_EQ(probe.frames(), 3u);
    EXPECT_TRUE(probe.increasing());
    const double tick = av_q2d(probe.timeBase);
    EXPECT_EQ(probe.times[0], 0);
    EXPECT_NEAR(probe.times[1] * tick, 3.5, 0.002);
    EXPECT_NEAR((probe.times[2] - probe.times[1]) * tick, 1.0 / 600, 0.0005);
    EXPECT_EQ(probe.decoded, 3);
}

TEST_F(MirrorMovieFileTest, AMovieWithoutPicturesOrWithoutAFolderLeavesNothing) {
    auto movie = create(still(320, 240, 40));
    ASSERT_TRUE(movie);
    const auto outcome = finish(*movie);
    EXPECT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_TRUE(entries().empty());

    auto missing = MirrorMovieFile::create(still(320, 240, 40), folder / "gone");
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_FALSE(std::get<std::string>(missing).empty());
    EXPECT_TRUE(entries().empty());

    // A recording dropped unfinished (the receiver went) takes its work folder with it.
    auto dropped = create(still(320, 240, 40));
    ASSERT_TRUE(dropped);
    dropped.reset();
    EXPECT_TRUE(entries().empty());
}
