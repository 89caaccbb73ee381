#pragma once

// The space of the connect screen or a pairing panel and where a fold of the device crosses it;
// the arrangement of the pairing cards follows from the derived values. Pure.

#include <optional>

namespace tovi {

struct ConnectLayout {
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    // Fold information: known (with a rectangle, which may be absent) or inferred.
    struct Fold {
        bool known = false;
        std::optional<Rect> rect;
    };

    double width = 0;
    double height = 0;
    Fold fold;

    // The height above a horizontal fold, never below 0.
    std::optional<double> topRoom() const;
    bool topHalf() const { return topRoom().has_value(); }
    bool lowHeight() const;
    bool narrowPortrait() const { return width < 600 && height > width; }

private:
    bool horizontalFold() const { return fold.known && fold.rect && fold.rect->width >= fold.rect->height; }
};

} // namespace tovi
