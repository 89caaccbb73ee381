/*
 * Works out the card's width first, then its x inside the region, then its y from the card's
 * height and the keyboard's top edge. It keeps no state, so a caller needs a new call whenever the
 * layout, the focus or the keyboard changes.
 */
#include "screens/pairing/OverlayCard.h"

#include <algorithm>

namespace tovi::OverlayCard {

Place place(const ConnectLayout& layout, double cardHeight, bool codeFocused, std::optional<double> keyboardTop) {
    const auto& fold = layout.fold;
    const bool verticalFold = fold.known && fold.rect && fold.rect->height > fold.rect->width;
    const double regionWidth = verticalFold ? std::max(0.0, fold.rect->x) : layout.width;
    const double regionHeight = layout.topRoom().value_or(layout.height);
    const double largest = layout.lowHeight() ? 640 : 420;
    Place out;
    // With 400 points in a window that is not low, the width is 368 and x is 16; with 1000 points
    // the 420 limit gives x 290.
    out.width = std::max(0.0, std::min(regionWidth - 32, largest));
    out.x = std::max(0.0, (regionWidth - out.width) / 2);
    // A card taller than its room starts at the top, its heading in view.
    const double centred = std::max(16.0, (regionHeight - cardHeight) / 2);
    // With a room of 800 and a card of 400 the centred y is 200, so a keyboard starting above 616
    // covers it.
    const bool covered = keyboardTop && centred + cardHeight + 16 > *keyboardTop;
    out.y = codeFocused && covered && !layout.topHalf() ? 16 : centred;
    return out;
}

} // namespace tovi::OverlayCard
