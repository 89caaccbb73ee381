// The key row: which caps show, and the event sequences a tap sends.

#include <gtest/gtest.h>

#include "input/KeyChord.h"
#include "screens/stream/KeyRow.h"

namespace tovi {
namespace {

using namespace KeyRow;

// Checks which caps are shown and what key events a run of taps produces. These constants are
// positions in all(), so reordering that table breaks them without a compile error. run() feeds
// each tap's latched modifiers into the next one, and keysOf() reduces the events to comparable
// pairs of key code and direction.
constexpr int esc = 0, tab = 1, ctrl = 2, opt = 3, cmd = 4, shift = 5, left = 6, keyboardKey = 10, spotlightKey = 11;

TEST(KeyRow, ShownKeysAndRows) {
    for (const bool spotlight : {false, true}) {
        EXPECT_EQ(shown(Keys::phone, spotlight), (std::vector<int>{esc, tab, ctrl, opt, cmd, shift}));
        // The second row exists even when it is empty, so both layouts can be read by row index.
        EXPECT_EQ(rows(shown(Keys::phone, spotlight), true).size(), 2u);
        EXPECT_TRUE(rows(shown(Keys::phone, spotlight), true)[1].empty());
    }
    const auto withSpotlight = rows(shown(Keys::full, true), true);
    EXPECT_EQ(withSpotlight[0].size(), 6u);
    EXPECT_EQ(withSpotlight[1], (std::vector<int>{6, 7, 8, 9, keyboardKey, spotlightKey}));
    const auto without = rows(shown(Keys::full, false), true);
    EXPECT_EQ(without[0].size(), 6u);
    EXPECT_EQ(without[1].size(), 5u);
    EXPECT_EQ(rows(shown(Keys::full, true), false), (std::vector<std::vector<int>>{shown(Keys::full, true)}));
}

struct Sent {
    std::uint16_t usage;
    bool down;
};
// Other event kinds are left out of the result, so the size check is what reports them.
std::vector<Sent> keysOf(const std::vector<InputEvent>& events) {
    std::vector<Sent> sent;
    for (const auto& event : events) {
        const auto* key = std::get_if<InputEvent::Key>(&event.value);
        if (key) sent.push_back({key->hidUsage, key->down});
    }
    EXPECT_EQ(sent.size(), events.size()) << "only key events";
    return sent;
}
bool operator==(const Sent& a, const Sent& b) { return a.usage == b.usage && a.down == b.down; }

// A run of taps: every event sent, and what is latched after.
Tap run(std::initializer_list<int> taps) {
    Tap total;
    for (const int index : taps) {
        // The latch left by the taps so far goes into this one, which is how ctrl then esc becomes
        // a chord. toggleKeyboard, in contrast, keeps just the last tap's value.
        auto step = tap(all()[index], total.latched);
        total.events.insert(total.events.end(), step.events.begin(), step.events.end());
        total.latched = step.latched;
        total.toggleKeyboard = step.toggleKeyboard;
    }
    return total;
}

TEST(KeyRow, TapSequences) {
    struct Case {
        const char* what;
        // The list doesn't own its numbers. The braces in the array below keep them alive as long
        // as cases; a Case copied elsewhere would not.
        std::initializer_list<int> taps;
        std::vector<Sent> sent;
        KeyModifiers latched;
    };
    // Modifiers go down in a fixed order, not in the order tapped: cmd, shift, left sends 225
    // before 227, then key 80, then releases them in reverse. Tapping ctrl twice clears the latch
    // and sends nothing.
    const Case cases[] = {
        {"esc", {esc}, {{41, true}, {41, false}}, {}},
        {"ctrl then esc", {ctrl, esc}, {{224, true}, {41, true}, {41, false}, {224, false}}, {}},
        {"ctrl twice", {ctrl, ctrl}, {}, {}},
        {"cmd shift left", {cmd, shift, left},
         {{225, true}, {227, true}, {80, true}, {80, false}, {227, false}, {225, false}}, {}},
        {"opt then tab", {opt, tab}, {{226, true}, {43, true}, {43, false}, {226, false}}, {}},
        {"latched stays over the keyboard key", {ctrl, keyboardKey}, {}, KeyModifiers::control},
        {"spotlight clears the latch", {shift, spotlightKey}, keysOf(KeyChord::spotlight()), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.taps);
        EXPECT_EQ(keysOf(result.events), c.sent);
        EXPECT_EQ(result.latched, c.latched);
    }
    EXPECT_TRUE(tap(all()[keyboardKey], {}).toggleKeyboard);
    // Spotlight is Command+Space whatever was latched.
    EXPECT_EQ(keysOf(KeyChord::spotlight()), (std::vector<Sent>{{227, true}, {44, true}, {44, false}, {227, false}}));
}

TEST(KeyRow, HeldModifierLabels) {
    const auto& control = all()[ctrl];
    // Other modifiers in the set don't matter; the key's own bit does.
    EXPECT_TRUE(held(control, KeyModifiers::control | KeyModifiers::shift));
    EXPECT_FALSE(held(control, KeyModifiers::shift));
    EXPECT_EQ(accessibilityLabel(control, KeyModifiers::control, false), "Control, held. Tap to release.");
    EXPECT_EQ(accessibilityLabel(control, {}, false), "Control, hold for the next key");
    EXPECT_EQ(accessibilityLabel(all()[keyboardKey], {}, true), "隱藏鍵盤");
    EXPECT_EQ(accessibilityLabel(all()[keyboardKey], {}, false), "顯示鍵盤");
    EXPECT_EQ(accessibilityLabel(all()[spotlightKey], {}, false), "在 Mac 開啟 Spotlight");
    EXPECT_EQ(accessibilityLabel(all()[left], {}, false), "向左鍵");
}

} // namespace
} // namespace tovi
