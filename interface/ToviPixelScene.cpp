#include "ToviPixelScene.h"

#include "ToviTone.h"

#include <algorithm>
#include <cmath>

namespace tovi::ToviPixelScene {

const std::array<Block, 36>& blocks() {
    using P = Paint;
    static const std::array<Block, 36> table{{
        {P::ink, 4, 38, 80, 3},       // table top
        {P::ink, 8, 41, 3, 7},        // left leg
        {P::ink, 77, 41, 3, 7},       // right leg
        {P::butter, 6, 38, 76, 1},    // table top edge
        {P::card, 18, 6, 42, 26},     // monitor, outer (tall)
        {P::card, 16, 8, 46, 22},     // monitor, outer (wide)
        {P::ink, 19, 7, 40, 24},      // monitor frame (tall)
        {P::ink, 17, 9, 44, 20},      // monitor frame (wide)
        {P::mint, 19, 10, 40, 17},    // screen
        {P::rimGlare, 21, 12, 36, 2}, // glare
        {P::ink, 28, 18, 3, 3},       // left eye
        {P::ink, 47, 18, 3, 3},       // right eye
        {P::ink, 36, 22, 7, 2},       // smile
        {P::ink, 34, 20, 2, 2},       // smile, left end
        {P::ink, 43, 20, 2, 2},       // smile, right end
        {P::ink, 35, 31, 8, 3},       // neck
        {P::ink, 29, 34, 20, 2},      // foot
        {P::card, 59, 20, 20, 19},    // tablet, outer (tall)
        {P::card, 58, 22, 22, 15},    // tablet, outer (wide)
        {P::ink, 60, 21, 18, 17},     // tablet frame (tall)
        {P::ink, 59, 23, 20, 13},     // tablet frame (wide)
        {P::rose, 62, 24, 14, 10},    // tablet screen
        {P::card, 67, 35, 4, 1},      // home bar
        {P::ink, 7, 29, 7, 8},        // cup
        {P::butter, 8, 30, 5, 5},     // cup content
        {P::ink, 14, 30, 3, 4},       // handle
        {P::card, 14, 31, 1, 2},      // handle opening
        {P::line, 7, 23, 1, 3},       // steam
        {P::line, 11, 21, 1, 4},      // steam
        {P::ink, 80, 29, 7, 9},       // pot
        {P::lavender, 81, 30, 5, 6},  // pot face
        {P::ink, 83, 20, 2, 10},      // stem
        {P::mint, 78, 20, 5, 5},      // leaf
        {P::mint, 85, 16, 3, 6},      // leaf
        {P::line, 69, 7, 2, 6},       // sparkle, upright
        {P::line, 67, 9, 6, 2},       // sparkle, across
    }};
    return table;
}

Placement place(double width, double height, double scale) {
    const double k = scale > 0 ? scale : 1;
    Placement p;
    p.pixel = std::max(std::floor(std::min(width / 88, height / 48) * k) / k, 1 / k);
    p.x0 = std::floor((width - 88 * p.pixel) / 2 * k) / k;
    p.y0 = std::floor((height - 48 * p.pixel) / 2 * k) / k;
    return p;
}

QColor paintColor(Paint paint, ColorScheme scheme) {
    switch (paint) {
    case Paint::ink: return ToviStyle::ink(scheme);
    case Paint::card: return ToviStyle::card(scheme);
    case Paint::line: return ToviStyle::line(scheme);
    case Paint::rimGlare: {
        QColor c = ToviStyle::rim(scheme);
        c.setAlphaF(0.7f);
        return c;
    }
    case Paint::butter: return ToviTones::color(ToviTone::butter, scheme);
    case Paint::mint: return ToviTones::color(ToviTone::mint, scheme);
    case Paint::rose: return ToviTones::color(ToviTone::rose, scheme);
    case Paint::lavender: return ToviTones::color(ToviTone::lavender, scheme);
    }
    return {};
}

std::vector<Fill> fills(double width, double height, double scale, ColorScheme scheme) {
    const Placement p = place(width, height, scale);
    std::vector<Fill> out;
    out.reserve(blocks().size());
    for (const Block& b : blocks()) {
        out.push_back({QRectF(p.x0 + b.x * p.pixel, p.y0 + b.y * p.pixel, b.w * p.pixel, b.h * p.pixel),
                       paintColor(b.paint, scheme)});
    }
    return out;
}

} // namespace tovi::ToviPixelScene
