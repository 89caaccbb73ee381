// The movie writer over real compressed pictures: the reference host's HEVC encoder and the
// ProRes 4444 compressor, read back and decoded with libavformat.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "MovieProbe.h"
#include "MovieWriter.h"
#include "ToviRGBMovieEncoder.h"
#include "testhost/HevcEncoder.h"
#include "video/HevcConfiguration.h"

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// Declare it first in a test: locals are destroyed in reverse order, so the folder is removed only
// after the writer and the source are gone.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "movie-writer-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

// A failed open leaves the encoder empty and drops the error text, so the encoder has to be
// checked before track() or next() dereferences it.
struct HevcSource {
    std::unique_ptr<testhost::HevcEncoder> encoder;
    testhost::Picture picture;
    int index = 0;

    HevcSource(int width, int height) {
        std::string error;
        encoder = testhost::HevcEncoder::open({width, height, 60, 2'000'000, testhost::StreamProfile::main}, error);
        picture.resize(width, height);
    }
    // The codec is not set here, so these tests rely on HEVC being what a MovieTrack starts with.
    // The configuration comes from the encoder's own parameter sets and must describe the same
    // stream that next() produces.
    MovieTrack track() const {
        MovieTrack t;
        t.width = encoder->settings().width;
        t.height = encoder->settings().height;
        t.configuration = *hevcConfigurationRecord(encoder->parameterSets());
        return t;
    }
    testhost::EncodedPicture next() {
        // The luma ramp shifts by 7 for each picture and wraps at 256: picture 0 starts at 0,
        // picture 1 at 7, picture 37 at 259 - 256 = 3. Neighbouring pictures therefore differ, and
        // the encoder has real changes to code.
        for (std::size_t i = 0; i < picture.y.size(); ++i) picture.y[i] = static_cast<std::uint8_t>(i + index * 7);
        // Asks for a keyframe at indexes 0, 10, 20 and so on. The increment comes after the ramp
        // was drawn, so the pattern and the keyframe choice of one call use the same index.
        return *encoder->encode(picture, index++ % 10 == 0);
    }
};

struct ProResSource {
    std::unique_ptr<ToviRGBMovieEncoder> encoder;
    std::vector<std::uint8_t> planes;
    int width, height;
    // The buffer is sized from the parameters and not from the members, because planes is
    // declared, and so initialised, before width and height. It holds three whole planes back to
    // back: 256 by 144 gives 36864 bytes a plane and 110592 in all.
    ProResSource(int w, int h) : encoder(ToviRGBMovieEncoder::make(w, h)), planes(std::size_t(w) * h * 3), width(w), height(h) {}
    Bytes next(int index) {
        // Three neighbouring bytes share a value, and the index shifts the ramp from picture to
        // picture. At 256 by 144 a plane spans 36864 / 3 = 12288 steps, a multiple of 256, so all
        // three planes hold the same bytes.
        for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<std::uint8_t>(i / 3 + index);
        RGBPicture picture;
        picture.width = width;
        picture.height = height;
        for (int p = 0; p < 3; ++p) {
            // The picture only points into the shared buffer, so it is good until the next call
            // overwrites the planes.
            picture.planes[p] = planes.data() + std::size_t(p) * width * height;
            picture.strides[p] = width;
        }
        return *encoder->encode(picture);
    }
};

} // namespace

TEST(MovieWriter, HevcPicturesPassThroughWithRepeatedTimesNudgedForward) {
    TempFolder folder;
    HevcSource source(320, 180);
    ASSERT_TRUE(source.encoder);
    const auto path = folder.path / "a.mov";
    std::string error;
    auto writer = MovieWriter::begin(path, source.track(), &error);
    ASSERT_TRUE(writer) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Read before the first append, so begin itself must create the file with owner-only access.
    // The mask removes the file type bits from the mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Arrival times that repeat (two pictures in one 1/60000 s tick) and one that goes back.
    const std::int64_t times[] = {0, 1000, 1000, 2000, 1999, 3000, 3000, 3000, 4000, 5000};
    // The writer has to turn these into strictly rising times without refusing a picture. The
    // three pictures at 3000 need three different times, yet the last one must still land on 5000,
    // so nudges may not add up and push the later pictures back.
    for (const auto t : times) {
        auto picture = source.next();
        ASSERT_TRUE(writer->append(picture.payload, t, picture.isKeyframe, &error)) << error;
    }
    EXPECT_EQ(writer->lastTime(), 5000);
    ASSERT_TRUE(writer->finish(&error)) << error;

    const auto probe = tovi::testing::probeMovie(path);
    ASSERT_TRUE(probe.opened);
    // libavformat gives its demuxer for this family one name that lists several formats, so the
    // check searches for mov instead of comparing the whole string.
    EXPECT_NE(probe.format.find("mov"), std::string::npos);
    EXPECT_EQ(probe.tracks, 1);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_HEVC);
    // The hvc1 tag says that the parameter sets live in the sample description and not among the
    // pictures, which is why the track has to bring its configuration record.
    EXPECT_EQ(probe.tag, MKTAG('h', 'v', 'c', '1'));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.frames(), 10u);
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.times.front(), 0);
    EXPECT_TRUE(probe.keys.front());
    EXPECT_EQ(probe.decoded, 10);
    EXPECT_EQ(probe.decodeErrors, 0);
}

// The track carries no configuration record here: unlike HEVC, a ProRes track is accepted without
// one.
TEST(MovieWriter, ProResPicturesPassThrough) {
    TempFolder folder;
    ProResSource source(256, 144);
    ASSERT_TRUE(source.encoder);
    MovieTrack track;
    track.codec = MovieTrack::Codec::proRes4444;
    track.width = 256;
    track.height = 144;
    const auto path = folder.path / "p.mov";
    auto writer = MovieWriter::begin(path, track);
    ASSERT_TRUE(writer);
    // ProRes codes each picture by itself, so each one is marked as a keyframe. Steps of 1000
    // ticks of 1/60000 s make 60 pictures a second.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(writer->append(source.next(i), i * 1000, true));
    ASSERT_TRUE(writer->finish());
    const auto probe = tovi::testing::probeMovie(path);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_PRORES);
    EXPECT_EQ(probe.tag, MKTAG('a', 'p', '4', 'h'));
    EXPECT_EQ(probe.frames(), 5u);
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.decoded, 5);
}

TEST(MovieWriter, ARefusedPictureLosesNothingWrittenBefore) {
    TempFolder folder;
    HevcSource source(320, 180);
    const auto path = folder.path / "r.mov";
    auto writer = MovieWriter::begin(path, source.track());
    ASSERT_TRUE(writer);
    for (int i = 0; i < 10; ++i) {
        // The source advances even when the picture is then spoiled. Pictures after index 4 may
        // thus refer to one the movie lacks, and the next keyframe would only come at index 10.
        auto picture = source.next();
        if (i == 4 || i == 6) {
            // Empty, and cut short in its last NAL unit.
            std::string error;
            // Picture 4 becomes an empty view and picture 6 loses its final byte. Both must be
            // refused with an error text, and the writer must go on accepting the pictures that
            // follow.
            const ByteView cut = i == 4 ? ByteView() : ByteView(picture.payload).first(picture.payload.size() - 1);
            EXPECT_FALSE(writer->append(cut, i * 1000, false, &error));
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_TRUE(writer->append(picture.payload, i * 1000, picture.isKeyframe));
    }
    ASSERT_TRUE(writer->finish());
    const auto probe = tovi::testing::probeMovie(path);
    // Ten pictures less the two refused ones. Only 0 to 3 are sure to decode, as they come before
    // the first gap, hence the lower bound of 4 below.
    EXPECT_EQ(probe.frames(), 8u);
    EXPECT_TRUE(probe.increasing());
    EXPECT_GE(probe.decoded, 4); // a player shows at least everything up to the hole
}

TEST(MovieWriter, RefusesWhatItCannotWriteAndLeavesNoFile) {
    TempFolder folder;
    HevcSource source(320, 180);
    const auto existing = folder.path / "existing.mov";
    std::ofstream(existing) << "keep";
    const auto link = folder.path / "link.mov";
    fs::create_symlink(folder.path / "elsewhere", link);
    std::string error;
    // An existing file or a link is never opened or replaced.
    EXPECT_FALSE(MovieWriter::begin(existing, source.track(), &error));
    // Still the four bytes of "keep", so the refusal did not truncate the file.
    EXPECT_EQ(fs::file_size(existing), 4u);
    EXPECT_FALSE(MovieWriter::begin(link, source.track(), &error));
    // The link dangles, and opening it for creation would have made its target. The target's
    // absence shows that the link was not followed.
    EXPECT_FALSE(fs::exists(folder.path / "elsewhere"));
    // A HEVC track without its configuration, a track without a size.
    auto bare = source.track();
    bare.configuration.clear();
    EXPECT_FALSE(MovieWriter::begin(folder.path / "b.mov", bare, &error));
    auto sizeless = source.track();
    sizeless.width = 0;
    EXPECT_FALSE(MovieWriter::begin(folder.path / "c.mov", sizeless, &error));
    // A movie without a picture is no movie.
    auto writer = MovieWriter::begin(folder.path / "d.mov", source.track());
    ASSERT_TRUE(writer);
    // This finish must fail and also end the writer: the append after it is refused even though
    // its picture is good.
    EXPECT_FALSE(writer->finish(&error));
    EXPECT_FALSE(writer->append(source.next().payload, 0, true));
    // Only existing.mov and link.mov may remain. The last writer is still alive here, so d.mov has
    // to be gone by the end of the failed finish and cannot wait for the destructor.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
}
