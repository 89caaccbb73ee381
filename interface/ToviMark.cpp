/*
 * Builds the logo mark's geometry for a given rectangle. Path and stroke width both start from the
 * same centred square, so the line weight keeps its proportion to the shape at every size.
 */
#include "ToviMark.h"

#include <algorithm>

namespace tovi::ToviMark {

QRectF square(const QRectF& bounds) {
    // The clamp at 0 turns a negative width or height into an empty square. A 48 × 24 area gives
    // side 24, moved 12 to the right.
    const double side = std::max(0.0, std::min(bounds.width(), bounds.height()));
    return {bounds.x() + (bounds.width() - side) / 2, bounds.y() + (bounds.height() - side) / 2, side, side};
}

QPainterPath path(const QRectF& bounds) {
    const QRectF box = square(bounds);
    const double u = box.width() / 24;
    const auto at = [&](double x, double y) { return QPointF(box.x() + x * u, box.y() + y * u); };
    QPainterPath p;
    p.moveTo(at(3, 4));
    p.lineTo(at(3, 16));
    p.quadTo(at(3, 20), at(7, 20));
    p.lineTo(at(17, 20));
    p.quadTo(at(21, 20), at(21, 16));
    p.lineTo(at(21, 13));
    p.moveTo(at(8, 4));
    p.lineTo(at(21, 4));
    p.lineTo(at(21, 8));
    p.moveTo(at(8, 9));
    p.lineTo(at(15, 9));
    p.lineTo(at(15, 14));
    p.lineTo(at(8, 14));
    p.closeSubpath();
    return p;
}

double strokeWidth(const QRectF& bounds) { return square(bounds).width() / 24 * 1.9; }

} // namespace tovi::ToviMark
