#pragma once

// The dotted screen background: the canvas colour with 2 × 2 pt dots every 32 pt, the first at
// (14, 14), in the rim colour.

#include "ToviStyle.h"

#include <QRectF>

#include <vector>

namespace tovi::ToviBackdrop {

std::vector<QRectF> dots(double width, double height);

// The dots' colour: rim at 0.3 opacity in the dark scheme, 0.8 in the light one.
QColor dotColor(ColorScheme scheme);

} // namespace tovi::ToviBackdrop
