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

    static PortraitHalves compute(double width, double height, const PortraitMetrics& metrics, const FoldInfo& fold,
                                  double aspect);
    bool operator==(const PortraitHalves&) const = default;
};

} // namespace tovi
