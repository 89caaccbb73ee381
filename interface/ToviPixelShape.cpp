/*
 * Turns a rectangle into a closed stepped outline. The inset comes off all four sides, the step is
 * sized from what remains, and path() joins the points from corners() with straight lines. Results
 * depend only on the rectangle and the two fields; nothing is cached.
 */
#include "ToviPixelShape.h"

#include <algorithm>

namespace tovi {

double ToviPixelShape::step(const QRectF& rect) const {
    const double w = rect.width() - 2 * insetAmount;
    const double h = rect.height() - 2 * insetAmount;
    // With unit 2 and 60 by 9 left, 9 / 6 = 1.5 wins. Two steps at both ends then use at most four
    // sixths of a side, so a straight part remains.
    return std::min(std::min(w, h) / 6, unit);
}

std::vector<QPointF> ToviPixelShape::corners(const QRectF& rect) const {
    const double w = rect.width() - 2 * insetAmount;
    const double h = rect.height() - 2 * insetAmount;
    // Written as negations so that NaN sizes are turned away too.
    if (!(w > 0) || !(h > 0)) {
        return {};
    }
    const double s = step(rect);
    const double x = rect.x() + insetAmount;
    const double y = rect.y() + insetAmount;
    const double relative[20][2] = {
        {2 * s, 0},     {w - 2 * s, 0}, {w - 2 * s, s}, {w - s, s},     {w - s, 2 * s},
        {w, 2 * s},     {w, h - 2 * s}, {w - s, h - 2 * s}, {w - s, h - s}, {w - 2 * s, h - s},
        {w - 2 * s, h}, {2 * s, h},     {2 * s, h - s}, {s, h - s},     {s, h - 2 * s},
        {0, h - 2 * s}, {0, 2 * s},     {s, 2 * s},     {s, s},         {2 * s, s},
    };
    std::vector<QPointF> points;
    points.reserve(20);
    for (const auto& p : relative) {
        points.emplace_back(x + p[0], y + p[1]);
    }
    return points;
}

QPainterPath ToviPixelShape::path(const QRectF& rect) const {
    QPainterPath path;
    const std::vector<QPointF> points = corners(rect);
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    path.closeSubpath();
    return path;
}

} // namespace tovi
