// The display view's sinks as the session calls them: key-frame gating, descriptions, sizes,
// failures and the colours of `snapshot()` (the CPU conversion). No window: the decode queue is
// a virtual-time scheduler run by the test, main-thread reports are processed events.

#include "support/VideoTestSupport.h"
#include "video/CursorSprite.h"
#include "video/HEVCDisplayView.h"

namespace tovi {
namespace {

using namespace tovi::testing;

const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("offscreen"));

class DisplayViewTest : public ::testing::Test {
protected:
    DisplayViewTest() {
        view.onVideoSize = [this](QSize size) { sizes.push_back(size); };
        view.onColorFailure = [this] { ++colorFailures; };
    }

    // Runs the decode queue and the main-thread reports it posted.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            queue->runPending();
            QCoreApplication::processEvents();
        }
    }
    std::uint64_t handed() const { return view.counters().handed; }
    void feed(const HevcStream& stream, std::size_t index, bool motion = false) {
        view.enqueue(stream.pictures.at(index).data, stream.pictures.at(index).keyframe, motion);
    }

    std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>();
    HEVCDisplayView view{nullptr, queue};
    std::vector<QSize> sizes;
    int colorFailures = 0;
};

TEST_F(DisplayViewTest, FixturesSplitIntoKeyAndDeltaPictures) {
    const auto stream = fixtureStream("main8.hevc");
    ASSERT_EQ(stream.sets.sets.size(), 3u);
    ASSERT_EQ(stream.pictures.size(), 6u);
    EXPECT_TRUE(stream.pictures[0].keyframe);
    EXPECT_FALSE(stream.pictures[1].keyframe);
    EXPECT_TRUE(stream.pictures[3].keyframe);
}

TEST_F(DisplayViewTest, PicturesWaitForParameterSetsAndThenForAKeyFrame) {
    const auto stream = fixtureStream("main8.hevc");
    feed(stream, 0); // before any sets
    settle();
    EXPECT_EQ(handed(), 0u);

    view.apply(stream.sets, false);
    feed(stream, 1);
    feed(stream, 2);
    settle();
    EXPECT_EQ(handed(), 0u) << "delta pictures before the first key frame are dropped";
    ASSERT_EQ(sizes, std::vector<QSize>{QSize(64, 64)});

    feed(stream, 3);
    feed(stream, 4);
    feed(stream, 5);
    settle();
    EXPECT_EQ(handed(), 3u);
    EXPECT_FALSE(view.snapshot().isNull());
}

TEST_F(DisplayViewTest, ClearDropsPicturesUntilTheNextKeyFrame) {
    const auto stream = fixtureStream("main8.hevc");
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();
    ASSERT_EQ(handed(), 1u);

    view.clear();
    EXPECT_TRUE(view.snapshot().isNull());
    view.apply(stream.sets, false); // the same sets are installed again after a clear
    feed(stream, 1);
    feed(stream, 2);
    settle();
    EXPECT_EQ(handed(), 1u);
    EXPECT_EQ(sizes.size(), 2u);
    feed(stream, 3);
    settle();
    EXPECT_EQ(handed(), 2u);
}

TEST_F(DisplayViewTest, PicturesPostedBeforeClearAreNeverShown) {
    const auto stream = fixtureStream("main8.hevc");
    view.apply(stream.sets, false);
    feed(stream, 0);
    view.clear(); // the network queue had already handed the picture over
    settle();
    EXPECT_EQ(handed(), 0u);
    EXPECT_TRUE(view.snapshot().isNull());
    EXPECT_TRUE(sizes.empty());
}

TEST_F(DisplayViewTest, IdenticalSetsChangeNothingButTheOtherModeRebuilds) {
    const auto stream = fixtureStream("motion.hevc");
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();
    ASSERT_EQ(handed(), 1u);

    view.apply(stream.sets, false);
    feed(stream, 1); // a delta picture: shown only when nothing was rebuilt
    settle();
    EXPECT_EQ(handed(), 2u);
    EXPECT_EQ(sizes, std::vector<QSize>{QSize(64, 96)});

    view.apply(stream.sets, true);
    feed(stream, 2, true);
    settle();
    EXPECT_EQ(handed(), 2u) << "a new description waits for a key frame";
    EXPECT_EQ(sizes.back(), QSize(64, 32)) << "a motion picture is a third of the coded height";
    feed(stream, 0, false); // plain pictures are dropped in motion mode
    feed(stream, 0, true);
    settle();
    EXPECT_EQ(handed(), 3u);
    EXPECT_EQ(colorFailures, 0);
}

TEST_F(DisplayViewTest, MotionSetsWhoseHeightIsNotAMultipleOfThreeClearAndReport) {
    const auto plain = fixtureStream("main8.hevc"); // 64 rows
    view.apply(plain.sets, false);
    feed(plain, 0);
    settle();
    ASSERT_EQ(handed(), 1u);

    view.apply(plain.sets, true);
    settle();
    EXPECT_EQ(colorFailures, 1);
    EXPECT_TRUE(view.snapshot().isNull()) << "the view was cleared";
    feed(plain, 3, false);
    settle();
    EXPECT_EQ(handed(), 1u) << "nothing is installed any more";
}

TEST_F(DisplayViewTest, AFailedMotionDecodeClearsAndReports) {
    const auto stream = fixtureStream("motion.hevc");
    view.apply(stream.sets, true);
    feed(stream, 0, true);
    settle();
    ASSERT_EQ(handed(), 1u);
    view.enqueue(Bytes{0, 0, 0, 100, 0x02, 0x01}, false, true); // a NAL length past the end
    settle();
    EXPECT_EQ(colorFailures, 1);
    EXPECT_TRUE(view.snapshot().isNull());
    feed(stream, 0, true);
    settle();
    EXPECT_EQ(handed(), 1u) << "the motion description is gone";
}

TEST_F(DisplayViewTest, EverySampleShownReachesTheRecorder) {
    struct Recorder : MovieSampleSink {
        std::vector<std::pair<Codec, bool>> samples;
        std::size_t bytes = 0;
        void append(const Sample& sample, bool keyframe) override {
            samples.emplace_back(sample.codec, keyframe);
            bytes += sample.data.size();
        }
    };
    auto recorder = std::make_shared<Recorder>();
    view.setMovie(recorder);
    const auto plain = fixtureStream("main8.hevc");
    view.apply(plain.sets, false);
    feed(plain, 1); // dropped: no key frame yet
    feed(plain, 0);
    feed(plain, 1);
    const auto motion = fixtureStream("motion.hevc");
    view.apply(motion.sets, true);
    feed(motion, 0, true);
    feed(motion, 1, true);
    view.enqueueColor(colorPayload(64, 64, readFile(fixturePath("prores4444.bin"))));
    settle();
    using C = MovieSampleSink::Codec;
    EXPECT_EQ(recorder->samples, (std::vector<std::pair<C, bool>>{
                                     {C::hevc, true}, {C::hevc, false}, {C::image, true}, {C::image, true}, {C::proRes, true}}))
        << "converted motion pictures stand alone";
    EXPECT_EQ(recorder->bytes, plain.pictures[0].data.size() + plain.pictures[1].data.size() +
                                   readFile(fixturePath("prores4444.bin")).size());
}

TEST_F(DisplayViewTest, BrokenSetsKeepTheInstalledDescriptionAndAreTriedAgain) {
    const auto stream = fixtureStream("main8.hevc");
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();

    ParameterSets broken = stream.sets;
    broken.sets.erase(broken.sets.begin() + 1); // no sequence parameter set
    view.apply(broken, false);
    feed(stream, 1);
    settle();
    EXPECT_EQ(handed(), 2u) << "the earlier description stays installed";
    EXPECT_EQ(sizes.size(), 1u);

    ParameterSets badLength = stream.sets;
    badLength.nalUnitHeaderLength = 5;
    view.apply(badLength, false);
    settle();
    EXPECT_EQ(sizes.size(), 1u);
}

TEST_F(DisplayViewTest, ADecoderFailureWaitsForTheNextKeyFrame) {
    const auto stream = fixtureStream("main8.hevc");
    view.apply(stream.sets, false);
    feed(stream, 0);
    const Bytes truncated{0, 0, 0, 100, 0x02, 0x01}; // a NAL length past the end
    view.enqueue(truncated, false, false);
    feed(stream, 1);
    feed(stream, 2);
    settle();
    EXPECT_EQ(handed(), 1u);
    EXPECT_FALSE(view.snapshot().isNull()) << "the last picture stays";
    feed(stream, 3);
    settle();
    EXPECT_EQ(handed(), 2u);
    EXPECT_EQ(colorFailures, 0) << "plain HEVC failures are not colour failures";
}

TEST_F(DisplayViewTest, ColourPayloadsOutsideTheLimitsAreIgnored) {
    const Bytes frame = readFile(fixturePath("prores4444.bin"));
    view.enqueueColor(Bytes{0, 64, 0, 64}); // no frame byte
    view.enqueueColor(colorPayload(0, 64, frame));
    view.enqueueColor(colorPayload(64, 8193, frame));
    settle();
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(colorFailures, 0);

    view.enqueueColor(colorPayload(8192, 8192, Bytes{1}));
    settle();
    EXPECT_EQ(sizes, std::vector<QSize>{QSize(8192, 8192)}) << "the largest size is accepted";
    EXPECT_EQ(colorFailures, 1) << "a frame that does not decode is a colour failure";
}

TEST_F(DisplayViewTest, ColourPicturesAreKeyFramesAndANewSizeReinstalls) {
    const auto stream = fixtureStream("main8.hevc");
    const Bytes frame = readFile(fixturePath("prores4444.bin"));
    view.apply(stream.sets, false);
    settle();
    view.enqueueColor(colorPayload(64, 64, frame));
    view.enqueueColor(colorPayload(64, 64, frame));
    settle();
    EXPECT_EQ(handed(), 2u);
    view.enqueueColor(colorPayload(32, 32, frame));
    settle();
    EXPECT_EQ(handed(), 3u) << "shown at once after the new description";
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(64, 64), QSize(64, 64), QSize(32, 32)}));

    // After colour pictures, the HEVC sets applied before them are applied again.
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();
    EXPECT_EQ(sizes.size(), 4u);
    EXPECT_EQ(handed(), 4u);
    EXPECT_EQ(colorFailures, 0);
}

struct Patch {
    int x, y;
    Rgb colour;
};

struct ColourCase {
    const char* fixture;
    std::vector<Patch> patches;
    int tolerance;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.fixture; }

class SnapshotColours : public DisplayViewTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SnapshotColours, MatchTheKnownPatches) {
    const ColourCase& c = GetParam();
    const auto stream = fixtureStream(c.fixture);
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();
    const QImage image = view.snapshot();
    ASSERT_EQ(image.size(), QSize(64, 64));
    for (const Patch& p : c.patches)
        EXPECT_TRUE(near(image.pixel(p.x, p.y), p.colour, c.tolerance)) << c.fixture << " at " << p.x << ", " << p.y;
}

const std::vector<Patch> quadrants{
    {16, 16, {255, 0, 0}}, {48, 16, {0, 255, 0}}, {16, 48, {0, 0, 255}}, {48, 48, {255, 255, 255}}};
const std::vector<Patch> columns{
    {10, 20, {255, 0, 0}}, {11, 20, {0, 0, 255}}, {12, 40, {255, 0, 0}}, {48, 16, {255, 255, 0}}, {48, 48, {255, 255, 255}}};

INSTANTIATE_TEST_SUITE_P(Streams, SnapshotColours,
                         ::testing::Values(ColourCase{"main8.hevc", quadrants, 10},
                                           ColourCase{"main10.hevc", quadrants, 10},
                                           ColourCase{"main444.hevc", columns, 12},
                                           ColourCase{"main444-10.hevc", columns, 12}),
                         [](const auto& info) { return caseName(info.param.fixture); });

TEST_F(DisplayViewTest, MotionSnapshotUnpacksTheStackedPlanes) {
    const auto stream = fixtureStream("motion.hevc"); // coded losslessly
    view.apply(stream.sets, true);
    feed(stream, 0, true);
    settle();
    const QImage image = view.snapshot();
    ASSERT_EQ(image.size(), QSize(64, 32));
    EXPECT_TRUE(near(image.pixel(16, 8), {255, 0, 0}, 0));
    EXPECT_TRUE(near(image.pixel(48, 8), {0, 255, 0}, 0));
    EXPECT_TRUE(near(image.pixel(16, 24), {0, 0, 255}, 0));
    EXPECT_TRUE(near(image.pixel(48, 24), {10, 200, 60}, 0));
    EXPECT_EQ(qAlpha(image.pixel(48, 24)), 255);
}

TEST_F(DisplayViewTest, ProResSnapshotKeepsAlpha) {
    const ToviColorFrame frame(colorPayload(64, 64, readFile(fixturePath("prores4444.bin"))), 1.0);
    ASSERT_TRUE(frame.layout()) << "the fixture is a colour frame as the session receives it";
    view.enqueueColor(frame);
    settle();
    const QImage image = view.snapshot();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_TRUE(near(image.pixel(16, 16), {255, 0, 0}, 6));
    EXPECT_TRUE(near(image.pixel(48, 16), {0, 255, 0}, 6));
    EXPECT_TRUE(near(image.pixel(16, 48), {0, 0, 255}, 6));
    EXPECT_GE(qAlpha(image.pixel(16, 48)), 252) << "the fixture codes opaque as 1020 of 1023";
    EXPECT_EQ(qAlpha(image.pixel(48, 48)), 0);
}

// Greys of the HDR fixtures, left to right: black, about 110 cd/m², 203 cd/m² (SDR white), brighter.
std::array<QRgb, 4> greys(const QImage& image) {
    return {image.pixel(8, 32), image.pixel(24, 32), image.pixel(40, 32), image.pixel(56, 32)};
}

TEST_F(DisplayViewTest, PqIsToneMappedWithSdrWhiteNearWhite) {
    const auto stream = fixtureStream("pq.hevc");
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();
    const auto g = greys(view.snapshot());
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

TEST_F(DisplayViewTest, HlgReferenceWhiteMatchesPq) {
    auto shown = [this](const char* name) {
        const auto stream = fixtureStream(name);
        view.apply(stream.sets, false);
        feed(stream, 0);
        settle();
        return view.snapshot();
    };
    const QImage pq = shown("pq.hevc");
    const QImage hlg = shown("hlg.hevc");
    EXPECT_LE(qGreen(hlg.pixel(8, 32)), 6);
    EXPECT_NEAR(qGreen(hlg.pixel(24, 32)), 137, 12) << "half signal is a quarter of SDR white";
    EXPECT_NEAR(qGreen(hlg.pixel(56, 32)), qGreen(pq.pixel(40, 32)), 4) << "75 % HLG is 203 cd/m²";
}

TEST_F(DisplayViewTest, ExpectedHdrTurnsAnUntaggedStreamIntoPq) {
    const auto stream = fixtureStream("pq-untagged.hevc");
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();
    const int sdr = qGreen(view.snapshot().pixel(40, 32));
    EXPECT_NEAR(sdr, 148, 4) << "shown as BT.709 video range";

    view.clear();
    view.setExpectsHDR(true);
    view.apply(stream.sets, false);
    feed(stream, 0);
    settle();
    EXPECT_GE(qGreen(view.snapshot().pixel(40, 32)), 228);

    view.clear();
    EXPECT_FALSE(view.expectsHDR()) << "clear() forgets the announcement";
}

TEST(VideoRect, AspectFitsAndCentres) {
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(0, 0, 1000, 1000), QSizeF(1920, 1080)),
              QRectF(0, 218.75, 1000, 562.5));
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(10, 20, 200, 100), QSizeF(100, 100)), QRectF(60, 20, 100, 100));
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(0, 0, 1000, 1000), QSizeF()), QRectF());
    EXPECT_EQ(HEVCDisplayView::videoRect(QRectF(), QSizeF(10, 10)), QRectF());
}

TEST_F(DisplayViewTest, SpriteFollowsThePointerClampedToThePicture) {
    view.setSize(QSizeF(1000, 1000));
    view.setPointer(QPointF(1.2, -0.1));
    view.placeCursor();
    EXPECT_FALSE(view.cursorSprite()->isVisible()) << "no picture size yet";

    const auto stream = fixtureStream("main8.hevc");
    view.apply(stream.sets, false);
    settle();
    CursorSprite* sprite = view.cursorSprite();
    ASSERT_TRUE(sprite->isVisible());
    EXPECT_EQ(sprite->hotspotPosition(), QPointF(1000, 0)) << "right edge, top of the picture";

    CursorShape shape{QImage(20, 10, QImage::Format_ARGB32), QPointF(5, 5), QSizeF(20, 10)};
    view.setPointer(QPointF(0.5, 0.5));
    view.setCursorShape(shape);
    EXPECT_EQ(sprite->hotspotPosition(), QPointF(500, 500));
    EXPECT_EQ(sprite->anchor(), QPointF(0.25, 0.5));
    view.setCursorShape(std::nullopt);
    EXPECT_EQ(sprite->spriteSize(), QSizeF(12, 19.2)) << "the built-in arrow";
    EXPECT_EQ(sprite->hotspotPosition(), QPointF(500, 500));

    view.setPointer(std::nullopt);
    view.placeCursor();
    EXPECT_FALSE(sprite->isVisible());
    view.setPointer(QPointF(0.5, 0.5));
    view.clear();
    EXPECT_FALSE(sprite->isVisible()) << "clear() forgets the picture size";
}

} // namespace
} // namespace tovi
