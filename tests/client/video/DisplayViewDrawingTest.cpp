// The display view in a real window, fed from a separate thread as the session's network queue
// would: the picture on screen (grabbed from the window) shows the known patches in every mode.
// Built twice: on the X server with the GPU scene graph (the shader converts), and offscreen
// with the software scene graph (the CPU conversion fallback).

#include <chrono>
#include <thread>

#include <QQuickWindow>

#include "support/VideoTestSupport.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"

namespace tovi {
namespace {

using namespace tovi::testing;

#ifdef TOVI_DRAWING_SOFTWARE
#define DrawingTest SoftwareDrawingTest
#define StreamColours SoftwareStreamColours
const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("offscreen"));
constexpr bool software = true;
#else
const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment("xcb"));
constexpr bool software = false;
#endif

class DrawingTest : public ::testing::Test {
protected:
    // Bounds every wait for the decoder and the renderer: generous, for a loaded machine.
    static constexpr int waitSeconds = 20;

    void SetUp() override {
        if (!software && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (scripts/test.sh starts Xvfb)";
        if (software)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::magenta); // anything not covered by the view shows up
        window->resize(64, 64);
        view = new HEVCDisplayView(window->contentItem());
        view->setStream(stream.get());
        view->setSize(QSizeF(64, 64));
        window->show();
        ASSERT_TRUE(waitFor([this] { return window->isExposed(); }));
        const auto api = window->rendererInterface()->graphicsApi();
        if (software)
            ASSERT_EQ(api, QSGRendererInterface::Software);
        else
            ASSERT_NE(api, QSGRendererInterface::Software) << "expected the GPU scene graph";
    }
    void TearDown() override {
        network.reset();
        window.reset();
    }

    // Calls a sink on the "network" thread, as the session does.
    void onNetwork(std::function<void()> call) { network->post(std::move(call)); }

    // The pictures at a host's pace, each only once the one before has been decoded: the decode
    // queue's bound drops a picture that would wait behind two, and on a loaded machine a host's
    // pace alone does not keep the decoder (or its set-up from the sets) ahead of the pictures.
    void play(const HevcStream& hevc, bool motion, std::size_t count) {
        onNetwork([this, &hevc, motion, count] {
            const auto base = stream->counters().handed;
            stream->apply(hevc.sets, motion);
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
                    while (stream->counters().handed < base + i && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                stream->enqueue(hevc.pictures[i].data, hevc.pictures[i].keyframe, motion);
            }
        });
    }

    // The window's picture once `handed` pictures have reached the slot and the last one is shown.
    QImage shownAfter(std::uint64_t handed) {
        EXPECT_TRUE(waitFor([&] { return stream->counters().handed >= handed; }, waitSeconds * 1000))
            << "pictures never arrived (" << stream->queueCounters().dropped << " dropped)";
        EXPECT_TRUE(waitFor(
            [&] {
                const auto c = stream->counters();
                return c.shown + c.replaced == c.handed;
            },
            waitSeconds * 1000))
            << "the last picture was never drawn";
        QImage image = window->grabWindow();
        return image.convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<VideoStream> stream = std::make_unique<VideoStream>();
    std::unique_ptr<QQuickWindow> window;
    HEVCDisplayView* view = nullptr;
    std::unique_ptr<ThreadScheduler> network = std::make_unique<ThreadScheduler>("network");
};

struct Patch {
    int x, y;
    Rgb colour;
};

struct StreamCase {
    const char* fixture;
    bool motion;
    std::vector<Patch> patches;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.fixture; }

class StreamColours : public DrawingTest, public ::testing::WithParamInterface<StreamCase> {};

const std::vector<Patch> quadrants{
    {16, 16, {255, 0, 0}}, {48, 16, {0, 255, 0}}, {16, 48, {0, 0, 255}}, {48, 48, {255, 255, 255}}};
const std::vector<Patch> columns{
    {10, 20, {255, 0, 0}}, {11, 20, {0, 0, 255}}, {12, 40, {255, 0, 0}}, {48, 16, {255, 255, 0}}, {48, 48, {255, 255, 255}}};
// The 64 x 32 motion picture, aspect-fit into the 64 x 64 view: rows 16 to 47.
const std::vector<Patch> motionQuadrants{
    {16, 24, {255, 0, 0}}, {48, 24, {0, 255, 0}}, {16, 40, {0, 0, 255}}, {48, 40, {10, 200, 60}}, {32, 4, {0, 0, 0}}};

TEST_P(StreamColours, ShowTheKnownPatches) {
    const StreamCase& c = GetParam();
    const auto hevc = fixtureStream(c.fixture);
    play(hevc, c.motion, 3);
    const QImage image = shownAfter(3);
    ASSERT_EQ(image.size(), QSize(64, 64));
    for (const Patch& p : c.patches)
        EXPECT_TRUE(near(image.pixel(p.x, p.y), p.colour, 12)) << c.fixture << " at " << p.x << ", " << p.y;
    const auto counters = stream->counters();
    EXPECT_EQ(counters.handed, counters.shown + counters.replaced) << "nothing queues behind the display";
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamColours,
                         ::testing::Values(StreamCase{"main8.hevc", false, quadrants},
                                           StreamCase{"main10.hevc", false, quadrants},
                                           StreamCase{"main444.hevc", false, columns},
                                           StreamCase{"main444-10.hevc", false, columns},
                                           StreamCase{"motion.hevc", true, motionQuadrants}),
                         [](const auto& info) { return caseName(info.param.fixture); });

TEST_F(DrawingTest, ProResAlphaShowsTheBlackBackground) {
    const Bytes payload = colorPayload(64, 64, readFile(fixturePath("prores4444.bin")));
    onNetwork([this, &payload] { stream->enqueueColor(payload); });
    const QImage image = shownAfter(1);
    EXPECT_TRUE(near(image.pixel(16, 16), {255, 0, 0}, 8));
    EXPECT_TRUE(near(image.pixel(48, 16), {0, 255, 0}, 8));
    EXPECT_TRUE(near(image.pixel(16, 48), {0, 0, 255}, 8));
    EXPECT_TRUE(near(image.pixel(48, 48), {0, 0, 0}, 4)) << "the transparent quadrant";
}

TEST_F(DrawingTest, HdrOnScreenMatchesTheSnapshot) {
    for (const char* name : {"pq.hevc", "hlg.hevc"}) {
        stream->clear();
        const auto hevc = fixtureStream(name);
        const auto before = stream->counters().handed;
        play(hevc, false, 1);
        const QImage image = shownAfter(before + 1);
        const QImage snapshot = stream->snapshot();
        ASSERT_FALSE(snapshot.isNull());
        for (int x : {8, 24, 40, 56})
            EXPECT_TRUE(near(image.pixel(x, 32), {qRed(snapshot.pixel(x, 32)), qGreen(snapshot.pixel(x, 32)),
                                                  qBlue(snapshot.pixel(x, 32))}, 4))
                << name << " at " << x;
    }
}

TEST_F(DrawingTest, ClearBlanksThePicture) {
    const auto hevc = fixtureStream("main8.hevc");
    play(hevc, false, 1);
    ASSERT_TRUE(near(shownAfter(1).pixel(48, 48), {255, 255, 255}, 8));
    stream->clear();
    const QImage image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(near(image.pixel(48, 48), {0, 0, 0}, 0));
    EXPECT_TRUE(near(image.pixel(16, 16), {0, 0, 0}, 0)) << "black background, no picture";
}

TEST_F(DrawingTest, LetterboxesInsideTheView) {
    view->setSize(QSizeF(64, 32)); // a 64 x 64 picture fits into a 32 x 32 square at x 16
    const auto hevc = fixtureStream("main8.hevc");
    play(hevc, false, 1);
    const QImage image = shownAfter(1);
    EXPECT_TRUE(near(image.pixel(4, 16), {0, 0, 0}, 0)) << "black bar";
    EXPECT_TRUE(near(image.pixel(59, 16), {0, 0, 0}, 0)) << "black bar on the right";
    EXPECT_TRUE(near(image.pixel(20, 4), {255, 0, 0}, 12));
    EXPECT_TRUE(near(image.pixel(44, 28), {255, 255, 255}, 12));
    EXPECT_TRUE(near(image.pixel(32, 48), {255, 0, 255}, 0)) << "below the view";

    // A tall view: the bars go above and below, and the picture keeps its place between them.
    view->setSize(QSizeF(32, 64));
    const QImage tall = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(near(tall.pixel(16, 4), {0, 0, 0}, 0)) << "bar above";
    EXPECT_TRUE(near(tall.pixel(16, 59), {0, 0, 0}, 0)) << "bar below";
    EXPECT_TRUE(near(tall.pixel(4, 20), {255, 0, 0}, 12));
    EXPECT_TRUE(near(tall.pixel(48, 32), {255, 0, 255}, 0)) << "beside the view";
}

} // namespace
} // namespace tovi
