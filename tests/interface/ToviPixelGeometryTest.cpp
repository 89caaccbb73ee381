// Geometry of the pixel kit: the stepped outline, icon cells, backdrop dots, the scene's snapping
// to device pixels and the logo mark.
#include "ToviBackdrop.h"
#include "ToviMark.h"
#include "ToviPixelIcon.h"
#include "ToviPixelScene.h"
#include "ToviPixelShape.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovi {
namespace {

// The step is the smaller of the unit and a sixth of the shorter side, measured after the inset
// has come off both edges. For 16 by 40 with inset 2 the shorter side is 16 - 4 = 12, so the step
// is 2, not the unit of 3.
TEST(ToviPixelShape, StepIsTheUnitButAtMostASixthOfTheShorterSide) {
    struct Row {
        double w, h, unit, inset, step;
    };
    const Row rows[] = {
        {12, 60, 4, 0, 2}, {100, 100, 4, 0, 4}, {60, 12, 8, 0, 2}, {40, 40, 3, 5, 3}, {16, 40, 3, 2, 2},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(ToviPixelShape({r.unit, r.inset}).step(QRectF(0, 0, r.w, r.h)), r.step) << r.w << "x" << r.h;
    }
}

// The step is the full unit here, since a sixth of 30 is 5. Each corner gives five points; the
// list starts two steps in on the top edge, at 10 + 2 * 3 = 16, and runs clockwise. The order is
// compared too, so another starting point fails.
TEST(ToviPixelShape, TwentyCornersCutInTwoSquareSteps) {
    const std::vector<QPointF> corners = ToviPixelShape{3, 0}.corners(QRectF(10, 20, 60, 30));
    const std::vector<QPointF> expected = {
        {16, 20}, {64, 20}, {64, 23}, {67, 23}, {67, 26}, {70, 26}, {70, 44}, {67, 44}, {67, 47}, {64, 47},
        {64, 50}, {16, 50}, {16, 47}, {13, 47}, {13, 44}, {10, 44}, {10, 26}, {13, 26}, {13, 23}, {16, 23},
    };
    EXPECT_EQ(corners, expected);
}

TEST(ToviPixelShape, InsetMovesTheOutlineInAndKeepsTheUnit) {
    const ToviPixelShape shape = ToviPixelShape{4, 2}.inset(3);
    // Insets add up: 2 + 3 = 5 comes off every side, which leaves 50 - 10 by 40 - 10.
    EXPECT_DOUBLE_EQ(shape.insetAmount, 5);
    EXPECT_DOUBLE_EQ(shape.unit, 4);
    EXPECT_EQ(shape.path(QRectF(0, 0, 50, 40)).boundingRect(), QRectF(5, 5, 40, 30));
}

TEST(ToviPixelShape, NothingWhenTheInsetLeavesNoRoom) {
    // What counts is the size left after twice the inset: 10 - 10 = 0 here, 11 - 12 = -1 in the
    // last case. Zero and negative both give an empty outline.
    EXPECT_TRUE(ToviPixelShape({2, 5}).path(QRectF(0, 0, 10, 40)).isEmpty());
    EXPECT_TRUE(ToviPixelShape({2, 0}).corners(QRectF(0, 0, 0, 40)).empty());
    EXPECT_TRUE(ToviPixelShape({2, 6}).corners(QRectF(0, 0, 11, 40)).empty());
}

TEST(ToviPixelIcon, BitmapsAreTwelveByTwelveOfZerosAndOnes) {
    for (ToviPixelIcon::Kind kind : ToviPixelIcon::allKinds) {
        for (std::string_view row : ToviPixelIcon::bitmap(kind)) {
            EXPECT_EQ(row.size(), 12u) << ToviPixelIcon::name(kind);
            EXPECT_EQ(row.find_first_not_of("01"), std::string_view::npos) << ToviPixelIcon::name(kind);
        }
        EXPECT_EQ(ToviPixelIcon::named(ToviPixelIcon::name(kind)), kind);
    }
}

TEST(ToviPixelIcon, CellsAreWholePointsCentredInTheFrame) {
    struct Row {
        double w, h, cell, x0, y0;
    };
    // The cell is the shorter side over 12, rounded down; each offset is half the leftover,
    // rounded down as well. So 50 by 30 gives cell 2 and offsets (50 - 24) / 2 = 13 and (30 - 24)
    // / 2 = 3, while the spare point at 37 gives 0. A side under 12 gives cell 0 and zero offsets.
    const Row rows[] = {{50, 30, 2, 13, 3}, {24, 24, 2, 0, 0}, {37, 37, 3, 0, 0}, {11, 40, 0, 0, 0}, {12, 12, 1, 0, 0}};
    for (const Row& r : rows) {
        const ToviPixelIcon::Placement p = ToviPixelIcon::place(r.w, r.h);
        EXPECT_EQ(p.cell, r.cell) << r.w << "x" << r.h;
        EXPECT_EQ(p.x0, r.x0) << r.w << "x" << r.h;
        EXPECT_EQ(p.y0, r.y0) << r.w << "x" << r.h;
    }
}

TEST(ToviPixelIcon, OneSquarePerFilledCell) {
    const auto& rows = ToviPixelIcon::bitmap(ToviPixelIcon::Kind::check);
    std::size_t filled = 0;
    for (std::string_view row : rows) {
        filled += static_cast<std::size_t>(std::count(row.begin(), row.end(), '1'));
    }
    const std::vector<QRectF> cells = ToviPixelIcon::cells(ToviPixelIcon::Kind::check, 50, 30);
    ASSERT_EQ(cells.size(), filled);
    // Row 2 of the check ends in "11": its first filled cell is column 10.
    EXPECT_EQ(cells.front(), QRectF(13 + 10 * 2, 3 + 1 * 2, 2, 2));
    EXPECT_TRUE(ToviPixelIcon::cells(ToviPixelIcon::Kind::mac, 11, 11).empty());
}

// Several names may lead to one kind. The match is case-sensitive, and an unknown name gives an
// empty optional instead of a default icon.
TEST(ToviPixelIcon, ToolbarSymbolsByExactName) {
    using K = ToviPixelIcon::Kind;
    const std::pair<const char*, std::optional<K>> rows[] = {
        {"desktopcomputer", K::mac},       {"display", K::mac},
        {"gearshape", K::settings},        {"gearshape.fill", K::settings},
        {"keyboard.fill", K::keyboard},    {"Keyboard.fill", std::nullopt},
        {"sparkle.magnifyingglass", K::search}, {"magnifyingglass.circle", K::search},
        {"menubar.dock.rectangle", K::menu}, {"heart", std::nullopt},
    };
    for (const auto& [symbol, kind] : rows) {
        EXPECT_EQ(ToviPixelIcon::toolbarKind(symbol), kind) << symbol;
    }
}

TEST(ToviBackdrop, DotsEvery32PointsFrom14) {
    // A height of 20 has room for the row at 14 only, so each column appears once.
    const auto xs = [](double width) {
        std::vector<double> out;
        for (const QRectF& dot : ToviBackdrop::dots(width, 20)) {
            out.push_back(dot.x());
        }
        return out;
    };
    // A dot is kept when its start lies below the size: 46 is not below 46 but is below 47,
    // although the 2 point dot then reaches 48.
    EXPECT_EQ(xs(46), std::vector<double>({14}));
    EXPECT_EQ(xs(47), std::vector<double>({14, 46}));
    EXPECT_TRUE(ToviBackdrop::dots(14, 100).empty());
    EXPECT_TRUE(ToviBackdrop::dots(100, 14).empty());
    const std::vector<QRectF> grid = ToviBackdrop::dots(100, 50);
    ASSERT_EQ(grid.size(), 6u);
    EXPECT_EQ(grid.back(), QRectF(78, 46, 2, 2));
    EXPECT_NEAR(ToviBackdrop::dotColor(ColorScheme::dark).alphaF(), 0.3, 1e-3);
    EXPECT_NEAR(ToviBackdrop::dotColor(ColorScheme::light).alphaF(), 0.8, 1e-3);
}

TEST(ToviPixelScene, ScenePixelIsWholeDevicePixelsAndCentred) {
    struct Row {
        double w, h, k, pixel, x0, y0;
    };
    // The scene is 88 by 48 scene pixels. The largest fitting pixel is rounded down to whole
    // device pixels, but never below one: 170 / 88 * 2 = 3.86 becomes 3, which is 1.5 points, and
    // (170 - 132) / 2 = 19. At 10 by 10 the minimum of one device pixel overflows the frame, so
    // the centred offsets turn negative.
    const Row rows[] = {
        {176, 96, 2, 2, 0, 0},
        {170, 96, 2, 1.5, 19, 12},
        {352, 192, 1, 4, 0, 0},
        {10, 10, 2, 0.5, -17, -7},
        {100, 100, 3, 1, 6, 26},
    };
    for (const Row& r : rows) {
        const ToviPixelScene::Placement p = ToviPixelScene::place(r.w, r.h, r.k);
        EXPECT_DOUBLE_EQ(p.pixel, r.pixel) << r.w << "x" << r.h << "@" << r.k;
        EXPECT_DOUBLE_EQ(p.x0, r.x0) << r.w << "x" << r.h << "@" << r.k;
        EXPECT_DOUBLE_EQ(p.y0, r.y0) << r.w << "x" << r.h << "@" << r.k;
    }
}

TEST(ToviPixelScene, ThirtySixFillsInOrderInTheSchemeColours) {
    // This size gives a scene pixel of 2 points at offset 0, so the rectangles below are scene
    // units doubled.
    const auto fills = ToviPixelScene::fills(176, 96, 2, ColorScheme::light);
    ASSERT_EQ(fills.size(), 36u);
    EXPECT_EQ(fills[0].rect, QRectF(8, 76, 160, 6));                 // table top
    EXPECT_EQ(fills[0].color, ToviStyle::ink(ColorScheme::light));
    EXPECT_EQ(fills[8].color, QColor::fromRgb(0xB8F0DC));             // mint screen
    EXPECT_NEAR(fills[9].color.alphaF(), 0.7, 1e-3);                  // glare: rim at 0.7
    // rgb() reports full opacity whatever the alpha, so this compares the colour apart from the
    // 0.7.
    EXPECT_EQ(fills[9].color.rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(fills[35].rect, QRectF(134, 18, 12, 4));                // sparkle, across
    const auto dark = ToviPixelScene::fills(176, 96, 2, ColorScheme::dark);
    EXPECT_EQ(dark[21].color, QColor::fromRgb(0x603B4A));             // rose tablet screen
    EXPECT_EQ(dark[4].color, ToviStyle::card(ColorScheme::dark));
}

TEST(ToviMark, FitsASquareAndStrokesAtOnePointNineUnits) {
    const QRectF bounds(0, 0, 48, 30);
    EXPECT_EQ(ToviMark::square(bounds), QRectF(9, 0, 30, 30));
    // The mark is drawn on a grid of 24 units: 30 / 24 = 1.25 points each, and 1.9 * 1.25 = 2.375.
    EXPECT_DOUBLE_EQ(ToviMark::strokeWidth(bounds), 2.375);
    const QPainterPath path = ToviMark::path(bounds);
    // Three subpaths starting at (3, 4), (8, 4) and (8, 9) units, u = 1.25.
    std::vector<QPointF> starts;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo()) {
            starts.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
        }
    }
    EXPECT_EQ(starts, std::vector<QPointF>({{9 + 3.75, 5}, {9 + 10, 5}, {9 + 10, 11.25}}));
    EXPECT_EQ(path.boundingRect(), QRectF(9 + 3.75, 5, 22.5, 20));
}

} // namespace
} // namespace tovi
