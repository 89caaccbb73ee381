#include "screens/connect/ConnectLayout.h"

#include <algorithm>

namespace tovi {

std::optional<double> ConnectLayout::topRoom() const {
    if (!fold.known) {
        if (height < 1100 && width < 740 && width >= 600 && height > width) return height / 2;
        return std::nullopt;
    }
    // A fold reported above the view's top edge leaves no room above it, not negative room.
    if (horizontalFold()) return std::max(0.0, fold.rect->y);
    return std::nullopt;
}

bool ConnectLayout::lowHeight() const {
    if (height < 520) return true;
    return horizontalFold() && std::max(0.0, fold.rect->y) < 520;
}

} // namespace tovi
