// The pairing overlay's card: its width from the window and a fold, and where it sits, centred
// in its room, moved to the top only while the code field holds the keyboard and an on-screen
// keyboard would cover it.
#include <gtest/gtest.h>

#include "screens/pairing/OverlayCard.h"

namespace tovi {
namespace {

// Runs one table of windows through OverlayCard::place and compares the whole returned place, so a
// wrong x, y or width fails the same check. Rows vary the window, the fold, the card's height, the
// focus and the on-screen keyboard's top edge around an 800 × 700 base, where a card of 200 sits
// at (700 − 200) / 2 = 250.
TEST(OverlayCardTest, WidthAndPlaceFollowTheWindowTheFoldAndTheKeyboard) {
    using R = ConnectLayout::Rect;
    using F = ConnectLayout::Fold;
    // Nothing is known about a fold here, which differs from F{true, std::nullopt}, a known answer
    // without a rectangle.
    const F inferred{};
    const struct {
        const char* what;
        double w, h;
        F fold;
        double cardHeight;
        bool focused;
        OverlayCard::Place expected;
        std::optional<double> keyboardTop = std::nullopt;
    } cases[] = {
        {"low window: the wide card", 800, 500, inferred, 200, false, {80, 150, 640}},
        {"tall window: the narrow card", 800, 700, inferred, 200, false, {190, 250, 420}},
        {"narrow window", 300, 600, inferred, 200, false, {16, 200, 268}},
        {"a field with the keys and no keyboard panel: the card stays", 800, 700, inferred, 200, true, {190, 250, 420}},
        {"a keyboard panel over the card takes it to the top", 800, 700, inferred, 200, true, {190, 16, 420}, 420.0},
        {"a keyboard panel that leaves the card free: it stays", 800, 700, inferred, 200, true, {190, 250, 420}, 500.0},
        {"a keyboard panel while the field has no keys: it stays", 800, 700, inferred, 200, false, {190, 250, 420}, 420.0},
        {"a card taller than its room starts at the top", 800, 500, inferred, 600, false, {80, 16, 640}},
        {"inferred halves: centred in the top half, also with the keyboard", 650, 900, inferred, 200, true, {115, 125, 420}, 300.0},
        {"horizontal fold: the room above it", 800, 1000, F{true, R{0, 400, 800, 20}}, 200, false, {80, 100, 640}},
        {"vertical fold: the width left of it", 1200, 1000, F{true, R{500, 0, 20, 1000}}, 200, false, {40, 400, 420}},
        {"vertical fold left of the window", 1200, 1000, F{true, R{-10, 0, 20, 1000}}, 200, false, {0, 400, 0}},
        {"known fold without a rectangle", 800, 700, F{true, std::nullopt}, 200, false, {190, 250, 420}},
    };
    for (const auto& c : cases) {
        // The base card spans 250 to 450: a keyboard top at 420 cuts into it and y becomes 16,
        // while one at 500 leaves it alone. A vertical fold narrows the room: with its left edge
        // at 500, x is (500 − 420) / 2 = 40.
        const auto place = OverlayCard::place(ConnectLayout{c.w, c.h, c.fold}, c.cardHeight, c.focused, c.keyboardTop);
        EXPECT_EQ(place, c.expected) << c.what << ": got " << place.x << "," << place.y << " width " << place.width;
    }
}

} // namespace
} // namespace tovi
