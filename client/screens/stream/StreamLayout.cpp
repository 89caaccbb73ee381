/*
 * Picks a layout kind from the window size and hands out the fixed metrics for it. The kind comes
 * first; the metric sets and the tour layout are chosen from it.
 */
#include "screens/stream/StreamLayout.h"

namespace tovi::StreamLayout {

StreamLayoutKind kind(double width, double height) {
    if (height > width && width < 600) return StreamLayoutKind::narrowPortrait;
    // 900 x 500 is compactLandscape and 900 x 560 is landscape.
    if (width > height) return height < 560 ? StreamLayoutKind::compactLandscape : StreamLayoutKind::landscape;
    return StreamLayoutKind::portrait;
}

bool isLandscape(StreamLayoutKind kind) {
    return kind == StreamLayoutKind::landscape || kind == StreamLayoutKind::compactLandscape;
}

TourLayout tourLayout(StreamLayoutKind kind, double width, double height, bool phone) {
    if (isLandscape(kind)) return TourLayout::landscape;
    return height > width && width < 600 && phone ? TourLayout::phone : TourLayout::portrait;
}

BarMetrics bar(StreamLayoutKind kind) {
    // Values fill the struct by position, so a field moved or added in BarMetrics must be moved or
    // added in both sets.
    if (kind == StreamLayoutKind::compactLandscape)
        return {78, 14, 12, 64, 58, 3, 92, 58, 9, 14, 10, 0.88, true, 340};
    return {86, 22, 12, 66, 66, 4, 104, 66, 10, 16, 10, 0.86, true, 360};
}

PortraitMetrics portrait(StreamLayoutKind kind, bool phone) {
    // On a phone the narrow set has a button width of 0 and unsplit keys; otherwise the width is
    // 56 and the keys are split.
    if (kind == StreamLayoutKind::narrowPortrait)
        return {10, 14, 16, 10, 62, phone ? 0.0 : 56.0, 50, 14, 20, 3, 80, 50, 8, 12, 6, 0.88, 22, 44, 8, 8, !phone, phone};
    return {12, 14, 22, 10, 78, 64, 58, 16, 22, 3, 92, 58, 9, 14, 10, 0.88, 24, 48, 8, 8, false, false};
}

bool menusFit(const BarMetrics& bar, double width) {
    // The landscape set needs a width of 632: 2 * 22 + (66 + 12) * 6 + 104 + 16. The compact set
    // needs 592.
    return width - 2 * bar.padding >= (bar.buttonWidth + bar.gap) * 6 + bar.thumbWidth + 16;
}

} // namespace tovi::StreamLayout
