#pragma once

// The kit's outline with each corner cut by a staircase of two square steps. The step is the
// shape's unit, but never more than a sixth of the shorter side, so small shapes stay closed.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace tovi {

struct ToviPixelShape {
    double unit = 0;
    double insetAmount = 0;

    // A copy inset further by `amount`; the unit stays.
    ToviPixelShape inset(double amount) const { return {unit, insetAmount + amount}; }

    // The step used inside `rect` once inset.
    double step(const QRectF& rect) const;

    // The 20 corners of the outline in drawing order, clockwise from the top edge's left end;
    // empty when the inset leaves no width or height.
    std::vector<QPointF> corners(const QRectF& rect) const;

    QPainterPath path(const QRectF& rect) const;
};

} // namespace tovi
