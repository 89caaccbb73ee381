#pragma once

// The four layout kinds of the stream screen and their metric sets, picked from the window size
// on every layout pass. Pure; main thread or any.

namespace tovi {

enum class StreamLayoutKind { landscape, portrait, narrowPortrait, compactLandscape };
enum class TourLayout { landscape, portrait, phone };

// The landscape kinds' bar: lengths in points.
struct BarMetrics {
    double height = 0, padding = 0, gap = 0, buttonWidth = 0, buttonHeight = 0, buttonSpacing = 0;
    double thumbWidth = 0, thumbHeight = 0, thumbRadius = 0, thumbSpacing = 0, thumbPad = 0;
    double thumbFade = 0;
    bool showsTextSize = true;
    double settingsWidth = 0;
    bool operator==(const BarMetrics&) const = default;
};

// The portrait kinds' controls: lengths in points.
struct PortraitMetrics {
    double padTop = 0, padSide = 0, padBottom = 0, rowGap = 0, barHeight = 0;
    double buttonWidth = 0, buttonHeight = 0, buttonRadius = 0, buttonIcon = 0, buttonSpacing = 0;
    double thumbWidth = 0, thumbHeight = 0, thumbRadius = 0, thumbSpacing = 0, thumbPad = 0;
    double thumbFade = 0;
    double badge = 0, capHeight = 0, keyGap = 0, keyRowGap = 0;
    bool splitKeys = false, phone = false;
    bool operator==(const PortraitMetrics&) const = default;
};

namespace StreamLayout {

// Strict tests: 600 wide in portrait is `portrait`, 560 high in landscape is `landscape`, a
// square is `portrait`.
StreamLayoutKind kind(double width, double height);
bool isLandscape(StreamLayoutKind kind);
TourLayout tourLayout(StreamLayoutKind kind, double width, double height, bool phone);
// The set of a landscape kind (a portrait kind gets the landscape set).
BarMetrics bar(StreamLayoutKind kind);
// The set of a portrait kind; `phone` fills the narrow set's device-dependent fields.
PortraitMetrics portrait(StreamLayoutKind kind, bool phone);
// The Mac menu button has room in the bar: width − 2 × padding ≥ (button + gap) × 6 + thumb + 16.
bool menusFit(const BarMetrics& bar, double width);

} // namespace StreamLayout
} // namespace tovi
