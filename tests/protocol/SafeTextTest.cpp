/*
 * Checks how SafeText::label turns arbitrary bytes into a short one-line label. White space of any
 * tested kind becomes a separator, hidden or ill-formed content disappears, and the result is then
 * limited by visible characters rather than bytes. The first test uses a limit too high to matter,
 * so that cleaning and cutting are tested apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovi/session/SafeText.h"

using namespace tovi;

TEST(SafeText, CleansSeparatorsAndHiddenScalars) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // Dropped scalars leave no gap and don't end a run of separators: space, zero-width space,
    // space still gives one space. The NUL case passes its length because a plain C string would
    // end at the NUL. The ill-formed case is split into two literals because a hex escape would
    // otherwise swallow the following b as another digit.
    const std::vector<Case> cases{
        {"tab, spaces and line feed fold to one space", "Studio\t  \nMac", "Studio Mac"},
        {"ends are trimmed", " \r\n Mac \t", "Mac"},
        {"no-break space is a separator", "Studio\u00A0Mac", "Studio Mac"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a b c"},
        {"ideographic space", "a\u3000b", "a b"},
        {"zero-width space joins words", "Studio\u200BMac", "StudioMac"},
        {"right-to-left override is removed", "abc\u202Edef", "abcdef"},
        {"bidirectional isolates are removed", "\u2067x\u2069", "x"},
        {"private use is removed", "a\uE000b", "ab"},
        {"unassigned scalar is removed", "a\U000E0080b", "ab"},
        {"controls are removed", std::string("a\x01\x7F\u0085b", 6), "a b"}, // U+0085 is white space
        {"NUL is removed", std::string("a\0b", 3), "ab"},
        {"dropped scalar does not break a separator run", "a \u200B b", "a b"},
        {"dropped scalar before a separator at the start", "\u200B a", "a"},
        {"only separators and hidden scalars", " \u200B\t\u202E ", ""},
        {"combining marks stay", "e\u0301te\u0301", "e\u0301te\u0301"},
        {"ill-formed UTF-8 is dropped",
         "a\xFF\xC0\x80"
         "b\xED\xA0\x80",
         "ab"},
        {"emoji and CJK stay", "\u96FB\u8166 \U0001F600", "\u96FB\u8166 \U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeText::label(c.in, 100), c.out) << c.what;
}

TEST(SafeText, CutsAtGraphemeClustersAndDropsTrailingSpace) {
    struct Case {
        const char* what;
        std::string in;
        std::size_t limit;
        std::string out;
    };
    const std::string flag = "\U0001F1F9\U0001F1FC";                         // two regional indicators, one character
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // joined by ZWJ (Cf inside a cluster)
    // Spaces are trimmed again after the cut: five characters of "abcd efgh" are "abcd " and
    // become "abcd". A flag takes eight bytes but counts as one character, so it is kept or
    // dropped whole.
    const std::vector<Case> cases{
        {"fifth character a space, sixth a letter", "abcd efgh", 5, "abcd"},
        {"exactly at the limit is unchanged", "abcde", 5, "abcde"},
        {"flag counts as one", flag + flag + "x", 2, flag + flag},
        {"flag is never split", "a" + flag, 1, "a"},
        {"combining mark stays with its letter", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301"},
        {"limit zero", "abc", 0, ""},
        {"long text under a byte count but over the character limit", "\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9"},
        {"multi-byte text within the limit", "\u00E9\u00E9\u00E9", 3, "\u00E9\u00E9\u00E9"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeText::label(c.in, c.limit), c.out) << c.what;
    // The zero-width joiner is format (Cf), so joined sequences fall apart into their parts.
    EXPECT_EQ(SafeText::label(family, 64), "\U0001F468\U0001F469\U0001F467");
}

TEST(SafeText, LimitsAndVersion) {
    EXPECT_EQ(SafeText::labelLimit, 64u);
    // 200 letters against the limit of 64 leave exactly 64, with no ellipsis added.
    const std::string longName(200, 'm');
    EXPECT_EQ(SafeText::label(longName, SafeText::labelLimit), std::string(64, 'm'));
    EXPECT_FALSE(SafeText::unicodeVersion().empty());
}
