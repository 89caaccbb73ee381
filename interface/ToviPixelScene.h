#pragma once

// The kit's large illustration: a desk with a smiling monitor, a tablet, a cup and a plant, 88 × 48
// scene pixels, each scene pixel a whole number of device pixels and the picture centred on
// device-pixel boundaries.

#include "ToviStyle.h"

#include <QRectF>

#include <array>
#include <vector>

namespace tovi::ToviPixelScene {

enum class Paint { ink, card, line, rimGlare, butter, mint, rose, lavender };

struct Block {
    Paint paint;
    int x, y, w, h; // in scene pixels
};

// The 36 blocks in drawing order.
const std::array<Block, 36>& blocks();

struct Placement {
    double pixel = 0; // points per scene pixel
    double x0 = 0;
    double y0 = 0;
};

// For a canvas of `width` × `height` points at `scale` device pixels per point.
Placement place(double width, double height, double scale);

struct Fill {
    QRectF rect;
    QColor color;
};

std::vector<Fill> fills(double width, double height, double scale, ColorScheme scheme);

QColor paintColor(Paint paint, ColorScheme scheme);

} // namespace tovi::ToviPixelScene
