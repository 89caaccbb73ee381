#include "input/TextComposition.h"

#include <gtest/gtest.h>

#include "input/Utf16.h"

namespace tovi {
namespace {

using Output = TextComposition::Output;
using Outputs = TextComposition::Outputs;
using Range = TextComposition::Range;

Output text(const char* utf8) { return Output::typed(utf8); }
Output backspaces(std::size_t n) { return Output::backspaces(n); }

TextComposition withSent(std::u16string sent) {
    TextComposition composition;
    composition.sent = std::move(sent);
    return composition;
}

TEST(TextComposition, commitsTheDifferenceFromTheStart) {
    struct Case {
        std::u16string sent;
        Range range;
        std::u16string with;
        Outputs expected;
        std::u16string sentAfter;
    };
    const Case cases[] = {
        {u"teh", {0, 3}, u"the", {backspaces(2), text("he")}, u"the"},   // autocorrection
        {u"ab", {2, 0}, u"c", {text("c")}, u"abc"},
        {u"abc", {1, 1}, u"b", {}, u"abc"},                              // nothing changed
        {u"abc", {1000, 5}, u"z", {text("z")}, u"abcz"},                 // range beyond the end
        {u"abc", {-4, 5}, u"x", {backspaces(3), text("xbc")}, u"xbc"},   // negative start clamped
        {u"caf\u00e9", {0, 4}, u"cafe\u0301", {}, u"cafe\u0301"},         // canonically equal: nothing sent
        {u"ok\U0001F44D\U0001F3FD", {2, 4}, u"", {backspaces(1)}, u"ok"}, // emoji with skin tone is one character
        {u"你好", {1, 1}, u"們", {backspaces(1), text("們")}, u"你們"},
        {u"\ud55c", {0, 1}, u"\u1112\u1161\u11ab", {}, u"\u1112\u1161\u11ab"}, // a Hangul syllable and its jamo
        {u"\u1112\u1161", {2, 0}, u"\u11ab", {backspaces(1), text("\u1112\u1161\u11ab")}, u"\u1112\u1161\u11ab"},
    };
    for (const auto& c : cases) {
        auto composition = withSent(c.sent);
        EXPECT_EQ(composition.replace(c.range, c.with), c.expected) << Utf16::toUtf8(c.sent);
        EXPECT_EQ(composition.sent, c.sentAfter) << Utf16::toUtf8(c.sent);
    }
}

TEST(TextComposition, insertAndDeleteBackward) {
    TextComposition composition;
    EXPECT_EQ(composition.insert(u"a"), Outputs{text("a")});
    EXPECT_EQ(composition.sent, u"a");
    composition.sent = u"hel";
    EXPECT_EQ(composition.insert(u"lo"), Outputs{text("lo")});
    EXPECT_EQ(composition.deleteBackward(), Outputs{backspaces(1)});
    EXPECT_EQ(composition.sent, u"hell");

    // With nothing known, a backspace still goes out (text typed before the window began).
    TextComposition empty;
    EXPECT_EQ(empty.deleteBackward(), Outputs{backspaces(1)});
    EXPECT_EQ(empty, TextComposition{});

    auto emoji = withSent(u"x\U0001F44D\U0001F3FD");
    EXPECT_EQ(emoji.deleteBackward(), Outputs{backspaces(1)});
    EXPECT_EQ(emoji.sent, u"x");
}

TEST(TextComposition, keepsTheLast200Characters) {
    TextComposition composition;
    std::u16string typed;
    for (int i = 0; i < 250; ++i) typed.push_back(static_cast<char16_t>(u'a' + i % 26));
    composition.insert(typed);
    EXPECT_EQ(composition.sent, typed.substr(50));
    EXPECT_EQ(composition.replace({0, 1000}, u"x"), (Outputs{backspaces(200), text("x")}));

    // Multi-unit characters count as one each when trimming.
    TextComposition wide;
    std::u16string emojis;
    for (int i = 0; i < 201; ++i) emojis += u"\U0001F600";
    wide.insert(emojis);
    EXPECT_EQ(wide.sent.size(), 400u);
    EXPECT_EQ(wide.replace({0, 400}, u""), Outputs{backspaces(200)});
}

TEST(TextComposition, markedTextIsNeverSent) {
    // Pinyin: the pre-edit grows, is replaced by the candidate, then commits.
    auto composition = withSent(u"hi ");
    composition.setMarked(u"n", {1, 0});
    composition.setMarked(u"ni", {2, 0});
    EXPECT_EQ(composition.marked, u"ni");
    EXPECT_EQ(composition.markedSelection, (Range{2, 0}));
    composition.setMarked(u"ni h", {4, 0});
    composition.setMarked(u"你h", {2, 0});
    EXPECT_EQ(composition.insert(u"你好"), Outputs{text("你好")});
    EXPECT_FALSE(composition.marked);
    EXPECT_EQ(composition.markedSelection, (Range{0, 0}));
    EXPECT_EQ(composition.sent, u"hi 你好");

    // The platform replacing the marked range with the result commits only the result.
    auto japanese = withSent(u"a");
    japanese.setMarked(u"にほん", {3, 0});
    EXPECT_EQ(japanese.replace({1, 3}, u"日本"), Outputs{text("日本")});
    EXPECT_EQ(japanese.sent, u"a日本");

    // Cancelling: the marked text is cleared, nothing was sent and nothing needs erasing.
    auto cancelled = withSent(u"a");
    cancelled.setMarked(u"ka", {2, 0});
    cancelled.setMarked(std::nullopt, {0, 0});
    EXPECT_FALSE(cancelled.marked);
    EXPECT_EQ(cancelled.insert(u"b"), Outputs{text("b")});

    // Marked selections are clamped into the marked text; empty marked text clears it.
    TextComposition clamped;
    clamped.setMarked(u"abc", {5, 4});
    EXPECT_EQ(clamped.markedSelection, (Range{3, 0}));
    clamped.setMarked(u"abc", {1, 9});
    EXPECT_EQ(clamped.markedSelection, (Range{1, 2}));
    clamped.setMarked(u"", {0, 0});
    EXPECT_FALSE(clamped.marked);
}

TEST(TextComposition, deleteBackwardWhileComposing) {
    TextComposition composition;
    composition.setMarked(u"nih", {3, 0});
    EXPECT_TRUE(composition.deleteBackward().empty());
    EXPECT_EQ(composition.marked, u"ni");
    EXPECT_EQ(composition.markedSelection, (Range{2, 0}));

    composition.setMarked(u"nih", {0, 0});
    EXPECT_TRUE(composition.deleteBackward().empty());
    EXPECT_EQ(composition.marked, u"nih");

    // A selection is widened to whole characters before it is removed.
    composition.setMarked(u"a\U0001F600b", {2, 1}); // the low half of the emoji
    EXPECT_TRUE(composition.deleteBackward().empty());
    EXPECT_EQ(composition.marked, u"ab");
    EXPECT_EQ(composition.markedSelection, (Range{1, 0}));

    composition.setMarked(u"\U0001F600", {2, 0});
    composition.deleteBackward();
    EXPECT_FALSE(composition.marked); // the last character went: composition over
    EXPECT_EQ(composition.sent, u"");
}

TEST(TextComposition, selectStaysInsideTheMarkedText) {
    auto composition = withSent(u"hello");
    composition.select({2, 1});
    EXPECT_EQ(composition.markedSelection, (Range{0, 0})); // not composing: nothing happens
    composition.setMarked(u"abc", {3, 0});
    composition.select({6, 5});
    EXPECT_EQ(composition.markedSelection, (Range{1, 2}));
    composition.select({1, 1});
    EXPECT_EQ(composition.markedSelection, (Range{0, 1}));
    composition.select({100, 1});
    EXPECT_EQ(composition.markedSelection, (Range{3, 0}));
}

TEST(TextComposition, outputsBecomeTextEvents) {
    const auto events = TextComposition::events({backspaces(2), text("he")});
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], InputEvent{InputEvent::Text{"\b"}});
    EXPECT_EQ(events[1], InputEvent{InputEvent::Text{"\b"}});
    EXPECT_EQ(events[2], InputEvent{InputEvent::Text{"he"}});
}

} // namespace
} // namespace tovi
