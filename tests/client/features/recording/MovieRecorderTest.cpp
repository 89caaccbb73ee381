// The stream recorder on virtual time over real pictures: the reference host's HEVC encoder, the
// ProRes 4444 compressor and decoded 4:4:4 motion pictures, each movie read back with libavformat.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include "MovieProbe.h"
#include "RecordingFolder.h"
#include "ToviMovieRecorder.h"
#include "ToviRGBMovieEncoder.h"
#include "testhost/HevcEncoder.h"

using namespace tovi;
namespace fs = std::filesystem;
using Codec = MovieSampleSink::Codec;

namespace {

// A recorder whose folder, clock and compressor the test controls. The callbacks capture this
// object's address, so it must stay where it was built.
struct World {
    fs::path base;
    fs::path folder;
    // Starting away from zero shows whether a movie counts its times from its first picture or
    // from the clock.
    double clock = 100.0;
    bool encoderWorks = true;
    int encodersMade = 0;
    std::shared_ptr<ToviMovieRecorder> recorder;
    std::optional<MovieRecorder::Result> result;
    int completions = 0;
    int proResAsks = 0;

    World() {
        // mkdtemp writes the final name over the X characters, so it needs a string it can change.
        std::string pattern = (fs::temp_directory_path() / "movie-recorder-XXXXXX").string();
        base = ::mkdtemp(pattern.data());
        // Neither level exists yet. The recorder has to create them through the folder callback,
        // so a test can also see that nothing was created too early.
        folder = base / "cache" / "recordings";
        ToviMovieRecorder::Seams seams;
        seams.folder = [this](std::string* error) { return ownPrivateFolder(folder, error); };
        seams.now = [this] { return clock; };
        seams.makeEncoder = [this](int w, int h) -> std::unique_ptr<ToviRGBMovieEncoder> {
            ++encodersMade;
            // A null encoder stands for a computer without the compressor.
            return encoderWorks ? ToviRGBMovieEncoder::make(w, h) : nullptr;
        };
        recorder = std::make_shared<ToviMovieRecorder>(std::move(seams));
    }
    ~World() { fs::remove_all(base); }

    void begin(bool withHook = false) {
        std::function<void()> hook;
        if (withHook) hook = [this] { ++proResAsks; };
        // The completion only counts and stores, so a second or an unexpected call shows up in
        // completions.
        recorder->begin(std::move(hook), [this](MovieRecorder::Result r) {
            ++completions;
            result = std::move(r);
        });
    }
    // Valid only after a recording that ended with a plain movie; std::get throws when the result
    // is an error text or a movie cut short.
    fs::path movie() const { return std::get<fs::path>(*result); }
    std::size_t filesInFolder() const {
        // A folder that was never made counts as empty, so a check for zero files holds in either
        // case.
        if (!fs::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

struct Hevc {
    std::unique_ptr<testhost::HevcEncoder> encoder;
    testhost::Picture picture;
    ParameterSets sets;
    int index = 0;
    testhost::EncodedPicture last;
    explicit Hevc(int width = 320, int height = 180, int bitrate = 1'000'000) {
        std::string error;
        encoder = testhost::HevcEncoder::open({width, height, 60, bitrate, testhost::StreamProfile::main}, error);
        sets = encoder->parameterSets();
        picture.resize(width, height);
    }
    // The next picture as the display path hands it over.
    MovieSampleSink::Sample next(bool key = false) {
        // The pattern shifts by one with every picture, wrapping at 256, so successive pictures
        // differ and the encoder has something to code.
        for (std::size_t i = 0; i < picture.y.size(); ++i) picture.y[i] = static_cast<std::uint8_t>(i * 3 + index);
        // The first picture is always asked for as a keyframe. Callers read last.isKeyframe and
        // not their own request, because the encoder may add keyframes itself.
        last = *encoder->encode(picture, key || index == 0);
        ++index;
        MovieSampleSink::Sample sample;
        sample.codec = Codec::hevc;
        sample.data = last.payload;
        // The sample points at this object's parameter sets, so the Hevc must outlive it.
        sample.sets = &sets;
        sample.size = QSize(picture.width, picture.height);
        return sample;
    }
};

// A decoded 4:4:4 motion picture: green, red and blue planes stacked in an 8-bit luma.
PictureRef motionPicture(int width, int height, int shade) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    // The three planes lie one below the other: for 128 x 96 the frame is 128 x 288, with green in
    // rows 0 to 95, red from 96 and blue from 192.
    frame->height = 3 * height;
    av_frame_get_buffer(frame.get(), 0);
    // Rows are found through linesize, which may be larger than the width because of alignment.
    for (int y = 0; y < 3 * height; ++y)
        for (int x = 0; x < width; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x + y + shade);
    return VideoPicture::motion(std::move(frame), width, height, nullptr);
}

MovieSampleSink::Sample imageSample(const PictureRef& picture) {
    MovieSampleSink::Sample sample;
    sample.codec = Codec::image;
    sample.picture = picture;
    sample.size = picture->size;
    return sample;
}

// Makes finished ProRes samples like those that come from the Mac. It calls the real compressor
// directly, so it works even in a World whose encoderWorks is false.
struct ProRes {
    std::unique_ptr<ToviRGBMovieEncoder> encoder;
    Bytes frame;
    ProRes(int w, int h) : encoder(ToviRGBMovieEncoder::make(w, h)) {}
    MovieSampleSink::Sample next(const PictureRef& picture) {
        RGBPicture rgb;
        rgb.width = picture->size.width();
        rgb.height = picture->size.height();
        for (int p = 0; p < 3; ++p) {
            // Plane p starts p * height rows down the stacked luma, the layout motionPicture
            // writes; for a height of 96 the second plane starts at row 96.
            rgb.planes[p] = picture->frame->data[0] + std::ptrdiff_t(p) * rgb.height * picture->frame->linesize[0];
            rgb.strides[p] = picture->frame->linesize[0];
        }
        frame = *encoder->encode(rgb);
        MovieSampleSink::Sample sample;
        sample.codec = Codec::proRes;
        sample.data = frame;
        sample.size = picture->size;
        return sample;
    }
};

} // namespace

TEST(MovieRecorder, HevcFromTheFirstKeyframeAtArrivalTimes) {
    World w;
    Hevc hevc;
    auto first = hevc.next();
    w.recorder->append(first, true); // nothing armed: ignored
    w.begin();
    auto delta = hevc.next();
    w.recorder->append(delta, false); // the movie waits for a keyframe
    EXPECT_EQ(w.filesInFolder(), 0u);
    // Arrival times: two pictures in the same 1/60000 s, then one every 1/60 s.
    for (int i = 0; i < 12; ++i) {
        auto sample = hevc.next(i == 0);
        w.recorder->append(sample, hevc.last.isKeyframe);
        // The clock stands still after picture 3, so pictures 3 and 4 arrive at the same moment.
        // The movie's times must rise all the same, which the recorder can only manage by moving
        // one of them.
        if (i != 3) w.clock += 1.0 / 60;
    }
    struct stat info {};
    // The folder is looked at now because it did not exist before the first keyframe. It must be
    // open to its owner alone.
    ASSERT_EQ(::stat(w.folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    w.begin(); // armed already: the first completion stays
    w.recorder->finish();
    ASSERT_EQ(w.completions, 1);
    const auto movie = w.movie();
    EXPECT_EQ(movie.parent_path(), w.folder);
    EXPECT_EQ(movie.filename().string().rfind("Tovi-", 0), 0u);
    EXPECT_EQ(movie.extension(), ".mov");
    const auto probe = tovi::testing::probeMovie(movie);
    EXPECT_EQ(probe.tracks, 1);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_HEVC);
    // The 12 pictures of the loop and nothing else: neither the one sent before begin nor the
    // delta picture sent before the keyframe.
    EXPECT_EQ(probe.frames(), 12u);
    EXPECT_TRUE(probe.increasing());
    ASSERT_FALSE(probe.times.empty());
    // The first picture came at about 100 s on the clock, so times are counted from it.
    EXPECT_EQ(probe.times[0], 0);
    EXPECT_TRUE(probe.keys[0]);
    EXPECT_EQ(probe.times[1], 1000); // 1/60 s at 60000 per second
    EXPECT_EQ(probe.decoded, 12);
    // Later pictures reach no movie.
    w.recorder->append(hevc.next(true), true);
    EXPECT_EQ(w.completions, 1);
}

TEST(MovieRecorder, ARefusedPictureMidwayKeepsTheMovieAndWaitsForTheNextKeyframe) {
    World w;
    Hevc hevc;
    w.begin();
    std::size_t expected = 0;
    bool skipping = false;
    for (int i = 0; i < 20; ++i) {
        auto sample = hevc.next(i == 10);
        // From the cut picture on, nothing is expected until the encoder's next keyframe. If that
        // is the one asked for at 10, the movie has pictures 0 to 4 and 10 to 19, 15 in all; an
        // earlier one gives more, so the number is worked out and not fixed.
        if (i == 5) skipping = true;
        else if (hevc.last.isKeyframe) skipping = false;
        if (!skipping) ++expected;
        Bytes cut;
        if (i == 5) { // cut short on the way: refused
            cut.assign(hevc.last.payload.begin(), hevc.last.payload.end() - 3);
            sample.data = cut;
        }
        w.recorder->append(sample, hevc.last.isKeyframe);
        w.clock += 1.0 / 60;
    }
    w.recorder->finish();
    ASSERT_TRUE(std::holds_alternative<fs::path>(*w.result));
    const auto probe = tovi::testing::probeMovie(w.movie());
    // 0-4, then nothing until the next keyframe (at 10 at the latest), then the rest.
    EXPECT_EQ(probe.frames(), expected);
    EXPECT_LT(expected, 20u);
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.decoded, static_cast<int>(expected));
    // A delta picture written after the gap would refer to one the movie lacks. No decoding errors
    // means that those were left out too.
    EXPECT_EQ(probe.decodeErrors, 0);
}

TEST(MovieRecorder, AChangedFormatEndsTheMovieWithWhatWasWritten) {
    World w;
    // The second encoder has another size and so other parameter sets, which one movie track
    // cannot take over midway.
    Hevc hevc, other(256, 144);
    w.begin();
    for (int i = 0; i < 3; ++i) {
        auto sample = hevc.next();
        w.recorder->append(sample, hevc.last.isKeyframe);
        w.clock += 0.02;
    }
    w.recorder->append(other.next(true), true);
    // The change ends the recording by itself, without a call to finish, and the new format's
    // keyframe is not in the movie.
    ASSERT_EQ(w.completions, 1);
    EXPECT_EQ(tovi::testing::probeMovie(w.movie()).frames(), 3u);
}

TEST(MovieRecorder, AFailureAfterPicturesWereWrittenKeepsTheMovieAndSaysWhy) {
    World w;
    w.begin(false); // no ProRes of the Mac's to fall back on
    for (int i = 0; i < 3; ++i) {
        w.recorder->append(imageSample(motionPicture(128, 96, i)), true);
        // Waiting after each picture keeps the queue from filling up, so all three are certain to
        // be written and the count below is exact.
        w.recorder->drain();
        w.clock += 1.0 / 30;
    }
    // A picture the compressor cannot take ends the recording.
    w.recorder->append(imageSample(VideoPicture::converted(QImage(128, 96, QImage::Format_Grayscale8))), true);
    w.recorder->drain();
    ASSERT_EQ(w.completions, 1);
    // The result has a third form besides a path and an error text: a movie together with the
    // reason it stopped early.
    const auto* cut = std::get_if<MovieRecorder::CutShort>(&*w.result);
    ASSERT_TRUE(cut) << "the movie of what was written, with the reason";
    EXPECT_EQ(cut->reason, ToviMovieRecorder::unsupported);
    EXPECT_EQ(tovi::testing::probeMovie(cut->movie).frames(), 3u);
    EXPECT_EQ(RecordingToggle::cutShortText(cut->reason), "錄影中途出錯（不支援此功能），已保留出錯前錄下的畫面。");
}

TEST(MovieRecorder, StoppingBeforeAnyKeyframeFailsAndLeavesNoFile) {
    World w;
    Hevc hevc;
    // The encoder's keyframe is used up before the recording is armed, so what the recorder gets
    // next is a delta picture it cannot start from.
    hevc.next(true);
    w.begin();
    w.recorder->append(hevc.next(), false);
    w.recorder->finish();
    ASSERT_TRUE(std::holds_alternative<std::string>(*w.result));
    EXPECT_EQ(std::get<std::string>(*w.result), ToviMovieRecorder::cannotWrite);
    EXPECT_EQ(w.filesInFolder(), 0u);
}

TEST(MovieRecorder, MotionPicturesAreCompressedToProRes4444) {
    World w;
    w.begin(true);
    for (int i = 0; i < 6; ++i) {
        w.recorder->append(imageSample(motionPicture(128, 96, i)), true);
        w.recorder->drain();
        w.clock += 1.0 / 30;
    }
    // The hook was given, but while the compressor here works nobody needs the Mac's ProRes.
    EXPECT_EQ(w.proResAsks, 0);
    // Another size ends the movie, which is saved.
    w.recorder->append(imageSample(motionPicture(160, 96, 0)), true);
    w.recorder->drain();
    ASSERT_EQ(w.completions, 1);
    const auto probe = tovi::testing::probeMovie(w.movie());
    EXPECT_EQ(probe.codec, AV_CODEC_ID_PRORES);
    // The tag ap4h is the one for ProRes 4444; the codec identifier alone would not tell it from
    // the other kinds of ProRes.
    EXPECT_EQ(probe.tag, MKTAG('a', 'p', '4', 'h'));
    EXPECT_EQ(probe.width, 128);
    EXPECT_EQ(probe.height, 96);
    EXPECT_EQ(probe.frames(), 6u);
    EXPECT_TRUE(probe.increasing());
    EXPECT_EQ(probe.decoded, 6);
}

TEST(MovieRecorder, TheDisplayPathNeverWaitsForTheCompressor) {
    World w;
    w.begin();
    // Pictures come far faster than they are compressed: the ones the queue cannot hold are left
    // out, the rest are written in order, and stopping leaves out those still waiting.
    const auto picture = motionPicture(1280, 720, 0);
    // One picture is made beforehand and handed over 40 times, so the measured time is that of
    // append and not of drawing.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i) {
        w.recorder->append(imageSample(picture), true);
        w.clock += 0.001;
    }
    const double handing = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // On average an append may take no more than 1 ms, far too little to compress a 1280 x 720
    // picture within it.
    EXPECT_LT(handing, 40.0) << "40 appends took " << handing << " ms";
    w.recorder->drain();
    w.recorder->finish();
    const auto probe = tovi::testing::probeMovie(w.movie());
    EXPECT_GE(probe.frames(), 1u);
    EXPECT_LT(probe.frames(), 20u) << "pictures the queue could not hold are left out";
    EXPECT_TRUE(probe.increasing());
}

TEST(MovieRecorder, WithoutACompressorTheMacIsAskedForProResOnce) {
    World w;
    // Set before begin, so the first decoded picture already finds no compressor.
    w.encoderWorks = false;
    Hevc hevc;
    ProRes proRes(128, 96);
    w.begin(true);
    w.recorder->append(imageSample(motionPicture(128, 96, 0)), true);
    w.recorder->drain();
    EXPECT_EQ(w.proResAsks, 1);
    EXPECT_EQ(w.completions, 0); // still armed
    EXPECT_EQ(w.filesInFolder(), 0u);
    // HEVC and decoded pictures are passed over until the Mac's ProRes comes.
    w.recorder->append(hevc.next(true), true);
    w.recorder->append(imageSample(motionPicture(128, 96, 1)), true);
    w.recorder->drain();
    // The second decoded picture must not try the compressor again; one failure settles it for
    // this recording.
    EXPECT_EQ(w.encodersMade, 1);
    EXPECT_EQ(w.filesInFolder(), 0u);
    for (int i = 0; i < 4; ++i) {
        // These samples are already compressed and go into the movie as they come, so no drain is
        // needed between them.
        w.recorder->append(proRes.next(motionPicture(128, 96, i)), true);
        w.clock += 0.02;
    }
    EXPECT_EQ(w.proResAsks, 1);
    w.recorder->finish();
    const auto probe = tovi::testing::probeMovie(w.movie());
    EXPECT_EQ(probe.codec, AV_CODEC_ID_PRORES);
    EXPECT_EQ(probe.frames(), 4u);
}

TEST(MovieRecorder, WithoutACompressorOrAHookTheRecordingFails) {
    World w;
    w.encoderWorks = false;
    // Without a hook there is nobody to ask, so the same missing compressor that left the
    // recording waiting in the test above ends it here.
    w.begin(false);
    w.recorder->append(imageSample(motionPicture(128, 96, 0)), true);
    w.recorder->drain();
    ASSERT_EQ(w.completions, 1);
    EXPECT_EQ(std::get<std::string>(*w.result), ToviMovieRecorder::unsupported);
    EXPECT_EQ(w.filesInFolder(), 0u);
}

TEST(MovieRecorder, TheFolderMustBeThisAccountsOwn) {
    World w;
    fs::create_directories(w.folder.parent_path());
    // The link leads to a folder this account owns itself, so the refusal must come from its being
    // a link and not from the owner of its target.
    fs::create_directory_symlink(w.base, w.folder); // someone put a link in its place
    Hevc hevc;
    w.begin();
    w.recorder->append(hevc.next(true), true);
    ASSERT_EQ(w.completions, 1);
    EXPECT_TRUE(std::holds_alternative<std::string>(*w.result));
    // Removes the link and leaves the folder it pointed to.
    fs::remove(w.folder);
    // A folder with loose permissions is tightened.
    fs::create_directory(w.folder);
    // Set explicitly, because the umask would already have taken some of these permissions away
    // when the folder was created.
    fs::permissions(w.folder, fs::perms::all);
    std::string error;
    ASSERT_TRUE(ownPrivateFolder(w.folder, &error)) << error;
    EXPECT_EQ(fs::status(w.folder).permissions() & fs::perms::all, fs::perms::owner_all);
}
