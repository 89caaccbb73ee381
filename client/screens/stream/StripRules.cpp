/*
 * Pure geometry for the window strip: a drag becomes a target slot and a remaining offset, a
 * thumbnail becomes a menu position, and a strip width becomes a count of cards.
 */
#include "screens/stream/StripRules.h"

#include <algorithm>
#include <cmath>

namespace tovi::StripRules {

int liftTarget(int startIndex, int count, double slot, double dx) {
    if (count <= 0 || !(slot > 0)) return 0;
    const auto steps = static_cast<long>(std::round(dx / slot)); // halves away from zero
    return static_cast<int>(std::clamp<long>(startIndex + steps, 0, count - 1));
}

double liftOffset(int startIndex, int target, double slot, double dx) { return dx - slot * (target - startIndex); }

MenuPlacement lightsMenu(QSizeF area, QRectF thumbnail, bool alwaysBelow) {
    const double half = menuWidth / 2, margin = 8;
    MenuPlacement out;
    // The right edge is applied last and wins in a narrow area: at width 200 the centre is 200 -
    // 115 = 85.
    out.centerX = std::min(area.width() - (half + margin), std::max(half + margin, thumbnail.center().x()));
    out.below = alwaysBelow || area.height() * 0.5 > thumbnail.center().y();
    out.top = out.below ? thumbnail.bottom() + margin : thumbnail.top() - margin - menuHeight;
    return out;
}

int wholeCards(double stripWidth, double cardWidth, double spacing, double fade) {
    const double slot = cardWidth + spacing;
    if (!(slot > 0) || !(cardWidth > 0)) return 0;
    // The n-th card ends at 8 + n × card + (n − 1) × spacing.
    const double room = std::clamp(fade, 0.0, 1.0) * stripWidth - 8 + spacing;
    // The small addition keeps an exact fit from being floored to one card fewer by rounding
    // errors.
    return room <= 0 ? 0 : static_cast<int>(std::floor(room / slot + 1e-9));
}

} // namespace tovi::StripRules
