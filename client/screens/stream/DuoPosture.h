#pragma once

// The hinge posture of a foldable device and where its fold crosses a view. This desktop reports
// no hinge, so every posture read here is unknown and every fold query answers `inferred`; the
// rules stay whole so a posture source can be added without touching the layouts. Pure.

#include <optional>
#include <string_view>
#include <variant>

#include "screens/stream/PhonePortraitLayout.h"
#include "screens/stream/StreamLayout.h"

namespace tovi {

// Where a fold crosses a view: `known` (the posture is known; without a rectangle, no fold) or
// `inferred` (nothing is known; the layout decides by its own rules).
struct FoldInfo {
    struct Known {
        std::optional<PhoneRect> fold;
        bool operator==(const Known&) const = default;
    };
    struct Inferred {
        bool operator==(const Inferred&) const = default;
    };
    std::variant<Inferred, Known> value{Inferred{}};
    bool operator==(const FoldInfo&) const = default;

    bool inferred() const { return std::holds_alternative<Inferred>(value); }
    // The fold rectangle when the posture is known and a fold crosses the view.
    std::optional<PhoneRect> knownFold() const;
};

struct DuoPosture {
    enum class Hinge { unknown, closed, partiallyOpen, fullyOpen };
    enum class Pose { unknown, book, laptop, flatLandscape, flatPortrait, closedUpright, closedSide };

    Hinge hinge = Hinge::unknown;
    // In the reading view's own coordinates.
    std::optional<PhoneRect> fold;
    bool operator==(const DuoPosture&) const = default;

    static std::optional<Hinge> hingeNamed(std::string_view name);
    static std::string_view name(Hinge hinge);

    bool onInnerDisplay() const { return hinge == Hinge::partiallyOpen || hinge == Hinge::fullyOpen; }
    FoldInfo info(PhoneSize view) const;
    Pose pose(PhoneSize view) const;
    static bool hidesStatusBar(Pose pose);
};

// What the window environment says about the posture. Nothing on this desktop fills it, so it
// stays at its default: hinge unknown, fold from the system's reserved regions.
struct DuoEnvironment {
    struct StandIn {
        std::optional<PhoneRect> fold; // in the display space
        bool operator==(const StandIn&) const = default;
    };
    struct ReservedRegions {
        bool operator==(const ReservedRegions&) const = default;
    };
    DuoPosture::Hinge hinge = DuoPosture::Hinge::unknown;
    std::variant<ReservedRegions, StandIn> source{ReservedRegions{}};
    bool operator==(const DuoEnvironment&) const = default;

    // The posture seen by a view whose frame in the display space starts at (viewX, viewY).
    DuoPosture read(double viewX, double viewY) const;
};

struct ClearedBar {
    BarMetrics bar;
    std::optional<double> stripWidth;
};

namespace DuoRules {

// The bar set adjusted so its controls stay right of a vertical fold, and the strip's fixed width.
ClearedBar clearing(const BarMetrics& bar, const FoldInfo& fold, double width);

// Width-to-height ratio of the picture pane in the portrait halves.
struct PaneInputs {
    bool showsWindow = false; // a single window rather than the whole screen or nothing
    std::optional<double> textScale;
    bool onVirtualDisplay = false; // the host's last settings put the stream on a virtual display
    double videoWidth = 0, videoHeight = 0;
};
double paneAspect(const PaneInputs& in);

} // namespace DuoRules
} // namespace tovi
