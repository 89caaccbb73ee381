/*
 * Divides a tall window between picture and controls in one of three ways: in half when the
 * posture is unknown, along a horizontal fold, or by the picture's aspect. `place` decides the
 * split, and `withPanelTop` then derives the panel's start from it.
 */
#include "screens/stream/PortraitHalves.h"

#include <algorithm>
#include <cmath>

namespace tovi {

namespace {

PortraitHalves withPanelTop(PortraitHalves r, double H, const PortraitMetrics& m) {
    const double underBar = r.controlsTop + m.padTop + m.barHeight + 8;
    // The second bound leaves the panel `panelLeast` above the bottom padding; the top limit of 8
    // wins in a very short window.
    r.panelTop = std::max(8.0, std::min(underBar, H - m.padBottom - PortraitHalves::panelLeast));
    return r;
}

} // namespace

PortraitHalves PortraitHalves::compute(double W, double H, const PortraitMetrics& m, const FoldInfo& fold,
                                       double aspect) {
    return withPanelTop(place(W, H, m, fold, aspect), H, m);
}

PortraitHalves PortraitHalves::place(double W, double H, const PortraitMetrics& m, const FoldInfo& fold,
                                     double aspect) {
    PortraitHalves r;
    r.keyRowHeight = m.splitKeys ? 2 * m.capHeight + m.keyRowGap : m.capHeight;
    r.controlsHeight = m.padTop + m.barHeight + 2 * m.rowGap + r.keyRowHeight + m.padBottom;
    if (fold.inferred()) {
        r.pictureHeight = r.controlsTop = std::round(H / 2);
        return r;
    }
    if (const auto f = fold.knownFold(); f && f->width >= f->height) {
        r.pictureHeight = std::max(0.0, std::floor(f->minY()));
        // The controls start below the fold, so the fold itself stays empty.
        r.controlsTop = std::max(r.pictureHeight, std::min(std::ceil(f->maxY()), H));
        return r;
    }
    // Keep the video's aspect across the width, leave 200 points for the trackpad, and grow to
    // 160 points even for a very wide picture when the room is there.
    const double room = std::max(0.0, H - r.controlsHeight - 200);
    // The 16 covers the margins: width 768 at aspect 1.6 gives 752 / 1.6 + 16 = 486. At aspect 8
    // it gives 110, which is raised to 160 if `room` allows.
    const double fit = std::round(std::max(0.0, W - 16) / std::max(aspect, 0.1)) + 16;
    r.pictureHeight = r.controlsTop = std::min(room, std::max(fit, std::min(room, 160.0)));
    return r;
}

} // namespace tovi
