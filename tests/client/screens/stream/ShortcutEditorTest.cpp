// The custom-shortcut editor's rules: the keys it offers and the title a shortcut gets by default.

#include <gtest/gtest.h>

#include "screens/stream/ShortcutEditor.h"

namespace tovi {
namespace {

TEST(ShortcutEditor, OffersFiftySevenKeysInOrder) {
    const auto& keys = ShortcutEditor::keys();
    ASSERT_EQ(keys.size(), 57u);
    EXPECT_EQ(keys.front().name, "Esc");
    EXPECT_EQ(keys[4].name, "⌫ Backspace");
    EXPECT_EQ(keys[13].name, "PageDown");
    EXPECT_EQ(keys[14].name, "A");
    EXPECT_EQ(keys[14].usage, 4);
    EXPECT_EQ(keys[39].name, "Z");
    EXPECT_EQ(keys[40].name, "1");
    EXPECT_EQ(keys[44].name, "5");
    EXPECT_EQ(keys[44].usage, 34);
    EXPECT_EQ(keys.back().name, "F12");
    EXPECT_EQ(keys.back().usage, 69);
}

TEST(ShortcutEditor, DefaultLabelIsControlOptionShiftCommandThenTheKey) {
    struct Case {
        int usage;
        bool command, option, control, shift;
        const char* label;
    };
    const Case cases[] = {
        {41, true, false, false, false, "⌘Esc"}, // the editor's first state
        {40, false, false, false, false, "Return"},
        {4, true, true, true, true, "⌃⌥⇧⌘A"},
        {58, false, true, false, true, "⌥⇧F1"},
        {99, true, false, false, false, "⌘Key"}, // a usage the editor does not offer
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutEditor::defaultLabel(std::uint16_t(c.usage), c.command, c.option, c.control, c.shift), c.label) << c.label;
    EXPECT_EQ(ShortcutEditor::modifiers(true, true, true, true), 0x100000u | 0x80000u | 0x40000u | 0x20000u);
}

} // namespace
} // namespace tovi
