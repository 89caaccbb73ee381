// The annotation mark renderer's geometry and hit test on the offscreen platform: the scale, the
// arrow's barbs, the rectangle's corners, the hit bands of each tool and the drawn pixels.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

#include "ToviMarkDrawing.h"
#include "testing/OffscreenApp.h"

namespace tovi {
namespace {

using Tool = ToviInkMark::Tool;
using Ink = ToviInkMark::Ink;

ToviInkMark mark(Tool tool, std::vector<ToviInkPoint> points, std::string text = {}) {
    return ToviInkMark{Uuid::random(), tool, Ink::red, std::move(points), std::move(text)};
}

TEST(ToviMarkDrawing, ScaleAndLooksGrowWithTheShorterSideNeverBelowOne) {
    struct Case { QSizeF size; double s; };
    for (const auto& c : {Case{{320, 240}, 1}, Case{{1280, 800}, 2.5}, Case{{100, 100}, 1}, Case{{3840, 2160}, 6.75}}) {
        EXPECT_DOUBLE_EQ(ToviMarkDrawing::scale(c.size), c.s) << c.size.width();
    }
    EXPECT_DOUBLE_EQ(ToviMarkDrawing::lineWidth(Tool::pen, 2.5), 3.25);
    EXPECT_DOUBLE_EQ(ToviMarkDrawing::lineWidth(Tool::highlighter, 2.5), 15);
    EXPECT_DOUBLE_EQ(ToviMarkDrawing::opacity(Tool::highlighter), 0.4);
    EXPECT_DOUBLE_EQ(ToviMarkDrawing::opacity(Tool::arrow), 1.0);
}

// The far ends of the barbs: the path's last two sub-paths.
std::vector<QPointF> barbEnds(const QPainterPath& path) {
    std::vector<QPointF> ends;
    for (int i = 1; i < path.elementCount(); ++i)
        if (path.elementAt(i - 1).isMoveTo() && i > 1) ends.push_back(path.elementAt(i));
    return ends;
}

TEST(ToviMarkDrawing, ArrowBarbsFollowTheStraightLineAndTheirLengthRule) {
    const QSizeF area(1280, 800);
    struct Case { std::vector<ToviInkPoint> points; double length; };
    // 20 points long: 0.4 of it; 300 long: 0.035 × 800 = 28; a curve keeps the straight direction.
    for (const auto& c : {Case{{{0.5, 0.5}, {0.5 + 20.0 / 1280, 0.5}}, 8},
                          Case{{{0.1, 0.5}, {0.1 + 300.0 / 1280, 0.5}}, 28},
                          Case{{{0.1, 0.5}, {0.2, 0.1}, {0.1 + 300.0 / 1280, 0.5}}, 28}}) {
        const auto path = ToviMarkDrawing::path(mark(Tool::arrow, c.points), area);
        const QPointF end(c.points.back().x * 1280, c.points.back().y * 800);
        const auto ends = barbEnds(path);
        ASSERT_EQ(ends.size(), 2u);
        for (const auto& tip : ends) {
            EXPECT_NEAR(std::hypot(tip.x() - end.x(), tip.y() - end.y()), c.length, 1e-9);
            EXPECT_NEAR(std::abs(tip.y() - end.y()), c.length * std::sin(0.5), 1e-9);
            EXPECT_LT(tip.x(), end.x()); // back along the line from the first point to the last
        }
    }
}

TEST(ToviMarkDrawing, HitBandsOfEachTool) {
    const QSizeF area(320, 240); // s = 1: a 16-point band
    const auto dot = mark(Tool::pen, {{0.5, 0.5}});
    EXPECT_TRUE(ToviMarkDrawing::hit(dot, {167, 120}, area));
    EXPECT_FALSE(ToviMarkDrawing::hit(dot, {169, 120}, area));

    // Dragged from lower right to upper left: the same rectangle; hit near its outline, not inside.
    const auto box = mark(Tool::rectangle, {{0.75, 0.75}, {0.25, 0.25}});
    EXPECT_EQ(ToviMarkDrawing::path(box, area).boundingRect(), QRectF(80, 60, 160, 120));
    EXPECT_TRUE(ToviMarkDrawing::hit(box, {80 + 7, 120}, area));
    EXPECT_FALSE(ToviMarkDrawing::hit(box, {80 + 9, 120}, area));
    EXPECT_FALSE(ToviMarkDrawing::hit(box, {160, 120}, area));
    EXPECT_TRUE(ToviMarkDrawing::hit(box, {240 + 5, 180 + 5}, area)); // within 8 of its first corner

    const auto line = mark(Tool::highlighter, {{0.0, 0.5}, {1.0, 0.5}});
    EXPECT_TRUE(ToviMarkDrawing::hit(line, {100, 127.5}, area));
    EXPECT_FALSE(ToviMarkDrawing::hit(line, {100, 128.5}, area));

    // A text is hit within 5 points of its first line's box; an empty text in a 10-point box.
    const auto words = mark(Tool::text, {{0.25, 0.25}}, "Hello");
    EXPECT_TRUE(ToviMarkDrawing::hit(words, {80 - 4, 60 - 4}, area));
    EXPECT_FALSE(ToviMarkDrawing::hit(words, {80 - 6, 60}, area));
    EXPECT_FALSE(ToviMarkDrawing::hit(words, {80, 60 + 9 + 6}, area));
    const auto empty = mark(Tool::text, {{0.25, 0.25}}, "");
    EXPECT_TRUE(ToviMarkDrawing::hit(empty, {84, 64}, area));
    EXPECT_FALSE(ToviMarkDrawing::hit(empty, {86, 60}, area));

    EXPECT_FALSE(ToviMarkDrawing::hit(mark(Tool::pen, {}), {0, 0}, area));
}

TEST(ToviMarkDrawing, DrawsInOrderWithTheInkAndHighlighterOpacity) {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    auto blue = mark(Tool::pen, {{0.1, 48.5 / 240}, {0.9, 48.5 / 240}});
    blue.ink = Ink::blue;
    auto yellow = mark(Tool::highlighter, {{0.5, 0.0}, {0.5, 1.0}});
    yellow.ink = Ink::yellow;
    {
        QPainter painter(&image);
        ToviMarkDrawing::draw(painter, {blue, yellow, mark(Tool::pen, {})}, image.size());
    }
    EXPECT_EQ(QColor(image.pixel(100, 48)).blue(), 255);
    EXPECT_EQ(QColor(image.pixel(100, 60)), QColor(Qt::black));
    // The highlighter over the blue line at 0.4: yellow laid over, blue showing through.
    const QColor crossing(image.pixel(160, 48));
    EXPECT_NEAR(crossing.red(), 102, 3);
    EXPECT_NEAR(crossing.blue(), 153, 3);
    EXPECT_NEAR(QColor(image.pixel(160, 120)).red(), 102, 3);
}

} // namespace
} // namespace tovi
