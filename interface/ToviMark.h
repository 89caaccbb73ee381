#pragma once

// The logo mark: three stroked subpaths on a 24-unit square grid, fitted into the offered space.

#include <QPainterPath>
#include <QRectF>

namespace tovi::ToviMark {

// The square the mark takes inside `bounds`: the largest one, centred.
QRectF square(const QRectF& bounds);

// The mark's path in `bounds` (three subpaths, the last closed).
QPainterPath path(const QRectF& bounds);

// The stroke width: 1.9 grid units.
double strokeWidth(const QRectF& bounds);

} // namespace tovi::ToviMark
