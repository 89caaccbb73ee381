#pragma once

// The tablet halves in a tall window: how high the picture pane is and where the controls begin,
// from the container size, the portrait set, the fold and the picture's aspect. Pure.

#include "screens/stream/DuoPosture.h"
#include "screens/stream/StreamLayout.h"

namespace tovi {

struct PortraitHalves {
    double keyRowHeight = 0;  // one row of caps, or two with their gap when split
    double controlsHeight = 0; // the fixed controls without the trackpad
    double pictureHeight = 0;  // P
    double controlsTop = 0;    // C; above P only where a horizontal fold lies between them
    // Where the drawer and the settings panel begin: under the window bar, or higher, over the
    // picture, where that would leave them less than `panelLeast` of height (a short window).
    double panelTop = 0;
    static constexpr double panelLeast = 300;

    static PortraitHalves compute(double width, double height, const PortraitMetrics& metrics, const FoldInfo& fold,
                                  double aspect);
    bool operator==(const PortraitHalves&) const = default;

private:
    static PortraitHalves place(double width, double height, const PortraitMetrics& metrics, const FoldInfo& fold,
                                double aspect);
};

} // namespace tovi
