#pragma once

// The window strip's drag arithmetic and where a window's lights menu opens. Pure.

#include <QRectF>
#include <QSizeF>

namespace tovi::StripRules {

// Finger travel beyond which a hold lifts its card, in points, either direction.
inline constexpr double liftTravel = 8;

// The slot a lifted card goes to: dx / slot rounded half away from zero, added to the start
// index and kept within 0 … count − 1.
int liftTarget(int startIndex, int count, double slot, double dx);
// The lifted card's offset from its slot, so that it stays under the finger.
double liftOffset(int startIndex, int target, double slot, double dx);

// The 214 × 62 menu card next to a thumbnail R inside an area: its centre x kept 8 points from
// the edges, below the card in the upper half (or always below), above it otherwise.
struct MenuPlacement {
    double centerX = 0;
    double top = 0;
    bool below = false;
};
inline constexpr double menuWidth = 214, menuHeight = 62;
MenuPlacement lightsMenu(QSizeF area, QRectF thumbnail, bool alwaysBelow);

// How many whole cards a strip of this width shows ahead of its fade (the row starts 8 points in).
int wholeCards(double stripWidth, double cardWidth, double spacing, double fade);
// Below this many whole cards the strip is too squeezed to pick from; a tall window then gives it
// a row of its own under the window bar.
inline constexpr int fewestWholeCards = 2;

} // namespace tovi::StripRules
