/*
 * Turns a hinge state and an optional fold rectangle into a pose, a fold clipped to one view, and
 * bar measurements that avoid that fold. The path runs from the environment through `read`, which
 * shifts the fold into view coordinates, to `info`, whose answer `clearing` takes. An unknown
 * hinge stays unknown along the way, which differs from a known posture without a fold.
 */
#include "screens/stream/DuoPosture.h"

#include <algorithm>
#include <cmath>

namespace tovi {

std::optional<PhoneRect> FoldInfo::knownFold() const {
    // None covers both an unknown posture and a known one without a fold; callers that must tell
    // them apart ask `inferred()` first.
    const auto* known = std::get_if<Known>(&value);
    return known ? known->fold : std::nullopt;
}

std::optional<DuoPosture::Hinge> DuoPosture::hingeNamed(std::string_view name) {
    // Searching through `name` keeps both directions in step, but a new hinge value has to be
    // added to this list as well.
    for (const auto hinge : {Hinge::unknown, Hinge::closed, Hinge::partiallyOpen, Hinge::fullyOpen}) {
        if (DuoPosture::name(hinge) == name) return hinge;
    }
    return std::nullopt;
}

std::string_view DuoPosture::name(Hinge hinge) {
    switch (hinge) {
    case Hinge::unknown: return "unknown";
    case Hinge::closed: return "closed";
    case Hinge::partiallyOpen: return "partiallyOpen";
    case Hinge::fullyOpen: return "fullyOpen";
    }
    return "unknown";
}

FoldInfo DuoPosture::info(PhoneSize view) const {
    if (hinge == Hinge::unknown) return {};
    if (hinge == Hinge::partiallyOpen && fold) {
        // The fold is cut to the view's bounds. One that lies outside, merely touches an edge or
        // has no area leaves nothing and counts as no fold.
        const double x0 = std::max(fold->minX(), 0.0), y0 = std::max(fold->minY(), 0.0);
        const double x1 = std::min(fold->maxX(), view.width), y1 = std::min(fold->maxY(), view.height);
        if (x1 > x0 && y1 > y0) return {FoldInfo::Known{PhoneRect{x0, y0, x1 - x0, y1 - y0}}};
    }
    // Closed, fully open (one flat display) or partly open without a fold crossing the view.
    return {FoldInfo::Known{}};
}

DuoPosture::Pose DuoPosture::pose(PhoneSize view) const {
    // A square view counts as tall.
    const bool wider = view.width > view.height;
    switch (hinge) {
    case Hinge::unknown: return Pose::unknown;
    case Hinge::partiallyOpen: return wider ? Pose::book : Pose::laptop;
    case Hinge::fullyOpen: return wider ? Pose::flatLandscape : Pose::flatPortrait;
    case Hinge::closed: return wider ? Pose::closedSide : Pose::closedUpright;
    }
    return Pose::unknown;
}

bool DuoPosture::hidesStatusBar(Pose pose) {
    return pose == Pose::book || pose == Pose::laptop || pose == Pose::flatLandscape || pose == Pose::flatPortrait;
}

DuoPosture DuoEnvironment::read(double viewX, double viewY) const {
    const auto* standIn = std::get_if<StandIn>(&source);
    if (!standIn || hinge == DuoPosture::Hinge::unknown) return {};
    if (!standIn->fold) return {hinge, std::nullopt};
    auto fold = *standIn->fold;
    // Display to view coordinates: a fold at x 500 seen from a view starting at 300 lies at 200.
    // The result may be negative or reach past the view; `info` clips it.
    fold.x -= viewX;
    fold.y -= viewY;
    return {hinge, fold};
}

namespace DuoRules {

ClearedBar clearing(const BarMetrics& bar, const FoldInfo& fold, double width) {
    ClearedBar result{bar, std::nullopt};
    const auto f = fold.knownFold();
    const double right = width - bar.padding;
    // The bar stays as it was unless the fold is taller than wide and lies strictly between the
    // two paddings.
    if (!f || f->height <= f->width || f->minX() <= bar.padding || f->maxX() >= right) return result;
    auto& b = result.bar;
    // Five buttons and four gaps end at `right`. With right 784, buttons of 80, gaps of 12 and a
    // fold ending at 420, they would start at 336, so the buttons shrink to 64 first.
    if (b.buttonWidth > 64 && right - 5 * b.buttonWidth - 4 * b.gap < f->maxX()) b.buttonWidth = 64;
    // If that is not enough, the gaps share what remains: (784 - 320 - 420) / 4 gives 11, and the
    // buttons start exactly at 420. The gap is at least 6.
    if (f->maxX() > right - 5 * b.buttonWidth - 4 * b.gap)
        b.gap = std::max(6.0, std::min(bar.gap, std::floor((right - 5 * b.buttonWidth - f->maxX()) * 0.25)));
    b.settingsWidth = std::min(b.settingsWidth, std::max(0.0, right - f->maxX()));
    // The strip runs from one gap after the first button at the left edge to one gap before the
    // fold.
    result.stripWidth = std::max(0.0, f->minX() - b.gap - (b.padding + b.buttonWidth + b.gap));
    return result;
}

double paneAspect(const PaneInputs& in) {
    if (in.showsWindow && (in.textScale || in.onVirtualDisplay)) return 1.6;
    if (in.videoWidth > 0 && in.videoHeight > 0) return in.videoWidth / in.videoHeight;
    return 1.6;
}

} // namespace DuoRules
} // namespace tovi
