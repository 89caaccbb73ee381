// The pairing overlay's card: its width from the window and a fold, and where it sits, centred
// in its room or at the top while the code field holds the keyboard.
#include <gtest/gtest.h>

#include "screens/OverlayCard.h"

namespace tovi {
namespace {

// Runs the card placement over a table of windows, folds and card heights and compares left edge,
// top edge and width. Each result depends on its row alone, so rows can be added or reordered
// freely.
TEST(OverlayCardTest, WidthAndPlaceFollowTheWindowTheFoldAndTheKeyboard) {
    using R = ConnectLayout::Rect;
    using F = ConnectLayout::Fold;
    const F inferred{};
    const struct {
        const char* what;
        double w, h;
        F fold;
        double cardHeight;
        bool focused;
        OverlayCard::Place expected;
    } cases[] = {
        {"low window: the wide card", 800, 500, inferred, 200, false, {80, 150, 640}},
        {"tall window: the narrow card", 800, 700, inferred, 200, false, {190, 250, 420}},
        {"narrow window", 300, 600, inferred, 200, false, {16, 200, 268}},
        {"the keyboard takes the card to the top", 800, 700, inferred, 200, true, {190, 16, 420}},
        {"a card taller than its room starts at the top", 800, 500, inferred, 600, false, {80, 16, 640}},
        {"inferred halves: centred in the top half, also with the keyboard", 650, 900, inferred, 200, true, {115, 125, 420}},
        {"horizontal fold: the room above it", 800, 1000, F{true, R{0, 400, 800, 20}}, 200, false, {80, 100, 640}},
        {"vertical fold: the width left of it", 1200, 1000, F{true, R{500, 0, 20, 1000}}, 200, false, {40, 400, 420}},
        {"vertical fold left of the window", 1200, 1000, F{true, R{-10, 0, 20, 1000}}, 200, false, {0, 400, 0}},
        {"known fold without a rectangle", 800, 700, F{true, std::nullopt}, 200, false, {190, 250, 420}},
    };
    for (const auto& c : cases) {
        const auto place = OverlayCard::place(ConnectLayout{c.w, c.h, c.fold}, c.cardHeight, c.focused);
        EXPECT_EQ(place, c.expected) << c.what << ": got " << place.x << "," << place.y << " width " << place.width;
    }
}

} // namespace
} // namespace tovi
