/*
 * Works out where the background's dots go and their translucent colour; the painting is left to
 * the caller.
 */
#include "ToviBackdrop.h"

namespace tovi::ToviBackdrop {

std::vector<QRectF> dots(double width, double height) {
    std::vector<QRectF> squares;
    // A width of 100 gives x = 14, 46 and 78; a side of 14 or less gives no dots.
    for (double y = 14; y < height; y += 32) {
        for (double x = 14; x < width; x += 32) {
            squares.emplace_back(x, y, 2, 2);
        }
    }
    return squares;
}

QColor dotColor(ColorScheme scheme) {
    QColor color = ToviStyle::rim(scheme);
    color.setAlphaF(scheme == ColorScheme::dark ? 0.3f : 0.8f);
    return color;
}

} // namespace tovi::ToviBackdrop
