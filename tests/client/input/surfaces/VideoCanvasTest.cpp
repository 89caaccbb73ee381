// The canvas: fitted, zoomed and 1:1 layouts, when the pan bar and its sliders show, offsets on
// whole device pixels, and when the pan returns to the corner.
#include "SurfaceTestSupport.h"
#include "input/surfaces/CanvasLayout.h"
#include "input/surfaces/VideoCanvas.h"

namespace tovi {
namespace {

using In = CanvasLayout::Input;

// Feeds fixed inputs to the pure layout calculation and compares sizes, bar, sliders and offsets,
// then drives the canvas item through its setters to see when the pan survives. The layout keeps
// no state between calls; the canvas remembers zoom, pan and source key and applies the result to
// its content item. Pan values run from 0 at the left or top to 1 at the far edge.
struct Case {
    const char* name;
    In in;
    CanvasLayout::Mode mode;
    double cw, ch;
    bool bar, hSlider, vSlider, reset;
};

TEST(CanvasLayoutTest, ModesBarsAndSliders) {
    using M = CanvasLayout::Mode;
    // In 1:1 mode the content size is the picture's pixels over the device scale, so 1280 x 720 at
    // 2 is 640 x 360 points. The reset is offered in zoomed mode alone. The last two rows straddle
    // the height left above the bar, 564: 560 fits, 565 needs the vertical slider.
    const Case cases[] = {
        {"1.01 is fitted", {1000, 600, 1.01}, M::fitted, 1000, 600, false, false, false, false},
        {"1.02 is zoomed", {1000, 600, 1.02}, M::zoomed, 1020, 612, true, true, true, true},
        {"1:1 small picture", {1000, 600, 1, true, 1280, 720, 2}, M::actualPixels, 640, 360, false, false, false, false},
        {"1:1 large picture", {1000, 600, 1, true, 3840, 2160, 2}, M::actualPixels, 1920, 1080, true, true, true, false},
        {"1:1 without a size falls back to zoom", {1000, 600, 2, true}, M::zoomed, 2000, 1200, true, true, true, true},
        {"1 pt wider shows no bar", {1000, 600, 1, true, 1001, 600}, M::actualPixels, 1001, 600, false, false, false, false},
        {"1.5 pt wider shows the bar", {1000, 600, 1, true, 1001.5, 560}, M::actualPixels, 1001.5, 560, true, true, false,
         false},
        {"taller than the space above the bar", {1000, 600, 1, true, 1001.5, 565}, M::actualPixels, 1001.5, 565, true,
         true, true, false},
    };
    for (const auto& c : cases) {
        const auto out = CanvasLayout::of(c.in);
        EXPECT_EQ(out.mode, c.mode) << c.name;
        EXPECT_DOUBLE_EQ(out.contentWidth, c.cw) << c.name;
        EXPECT_DOUBLE_EQ(out.contentHeight, c.ch) << c.name;
        EXPECT_EQ(out.panBar, c.bar) << c.name;
        EXPECT_EQ(out.horizontalSlider, c.hSlider) << c.name;
        EXPECT_EQ(out.verticalSlider, c.vSlider) << c.name;
        EXPECT_EQ(out.zoomReset, c.reset) << c.name;
        // The bar takes 36 points off the height whenever it shows.
        EXPECT_DOUBLE_EQ(out.areaHeight, c.bar ? 564 : 600) << c.name;
    }
}

TEST(CanvasLayoutTest, OffsetsCentreOrPanOnWholeDevicePixels) {
    auto small = CanvasLayout::of({1000, 600, 1, true, 1280, 720, 2});
    // Smaller content is centred: (1000 - 640) / 2 = 180 and (600 - 360) / 2 = 120.
    EXPECT_DOUBLE_EQ(small.x, 180);
    EXPECT_DOUBLE_EQ(small.y, 120);
    In in{1000, 600, 1, true, 3840, 2160, 2, 1, 0};
    auto right = CanvasLayout::of(in);
    EXPECT_DOUBLE_EQ(right.x + right.contentWidth, 1000) << "at 1 the right edges meet";
    EXPECT_DOUBLE_EQ(right.y, 0);
    // The travel is 1920 - 1000 = 920 points, so the raw offset is -306.636, or -613.27 device
    // pixels at scale 2. It has to land on a whole one.
    in.horizontal = 0.3333;
    const auto third = CanvasLayout::of(in);
    EXPECT_DOUBLE_EQ(third.x * 2, std::round(third.x * 2)) << "whole device pixels";
    EXPECT_EQ(CanvasLayout::zoomTitle(2.5), "2.5\u00d7");
    EXPECT_EQ(CanvasLayout::zoomTitle(3), "3\u00d7");
}

TEST(VideoCanvasTest, PanReturnsToTheCornerOnlyWhenItShould) {
    VideoCanvas canvas;
    QQuickItem content;
    canvas.setSize({1000, 600});
    canvas.setContent(&content);
    canvas.setZoom(3);
    canvas.setHorizontal(0.5);
    canvas.setVertical(1);
    EXPECT_DOUBLE_EQ(content.width(), 3000);
    // Half of the hidden width: (3000 - 1000) x 0.5.
    EXPECT_DOUBLE_EQ(content.x(), -1000);
    canvas.setZoom(2);
    EXPECT_DOUBLE_EQ(canvas.horizontal(), 0.5) << "changing the zoom from 3 to 2 keeps the pan";
    canvas.setSourceKey("window 7");
    EXPECT_DOUBLE_EQ(canvas.horizontal(), 0);
    EXPECT_DOUBLE_EQ(canvas.vertical(), 0);
    // The new source has just cleared the pan, so it is moved again to give the return to zoom 1
    // something to undo.
    canvas.setHorizontal(1);
    canvas.setZoom(1);
    EXPECT_DOUBLE_EQ(canvas.horizontal(), 0);
    EXPECT_DOUBLE_EQ(content.width(), 1000);
    EXPECT_FALSE(canvas.panBar());
}

} // namespace
} // namespace tovi
