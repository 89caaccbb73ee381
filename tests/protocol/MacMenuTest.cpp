/*
 * Covers menu messages between client and Mac and the rules that turn them into what is shown. One
 * message type serves as both menu bar and answer, told apart by which optional fields are set.
 * The rules then clean texts, drop entries that can't be shown and cap the list, since titles,
 * marks and identifiers come from the other side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/WireJson.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/MacMenuRules.h"
#include "tovi/session/PressMenuItem.h"

using namespace tovi;
using namespace tovi::testing;
namespace Rules = tovi::MacMenuRules;

TEST(MacMenu, EveryFieldOptional) {
    const auto empty = decodeText<MacMenu>("{}");
    ASSERT_TRUE(empty);
    // Nothing is required, so an empty object reads as a message that is neither a menu bar nor an
    // answer.
    EXPECT_EQ(*empty, MacMenu{});
    EXPECT_FALSE(empty->isMenuBar());
    EXPECT_FALSE(empty->isAnswer());

    const auto bar = decodeText<MacMenu>(R"({"version":7,"app":"Notes","bundleID":"app.notes","stale":false,
        "menus":[{"id":"1","title":"File"},{"id":"2","title":"Edit","enabled":false}],"answering":3})");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isMenuBar());
    EXPECT_FALSE(bar->isAnswer()); // menus make it a menu-bar message, whatever it answers
    // An absent field stays nullopt, which is distinct from an explicit false such as `enabled`
    // has here.
    EXPECT_EQ(bar->menus->at(1),
              (MacMenuItem{"2", "Edit", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt}));

    const auto answer = decodeText<MacMenu>(R"({"answering":4,"version":7,"menu":"File","more":12,
        "items":[{"id":"a","title":"Open…","key":"⌘O"},{"separator":true},{"title":"Recent","submenu":true,"mark":"✓"}]})");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isAnswer());
    EXPECT_EQ(answer->items->size(), 3u);
    EXPECT_EQ(answer->items->at(2).mark, "✓");
    EXPECT_EQ(Wire::decode<MacMenu>(Wire::encode(*answer)), answer);

    // Optional doesn't mean lenient: a field of the wrong type refuses the whole message, even
    // when it sits deep inside, like the numeric id of one item.
    for (const char* bad : {R"({"version":"7"})", R"({"menus":{}})", R"({"items":[{"id":5}]})", R"({"stale":1})",
                            R"({"more":1.5})", R"({"pressed":"yes"})"})
        EXPECT_FALSE(decodeText<MacMenu>(bad)) << bad;
}

TEST(MacMenu, Requests) {
    // Unset fields are left out instead of being written as null.
    EXPECT_EQ(encodedJson(FetchMenu{std::nullopt, std::nullopt, std::nullopt, 1}), json(R"({"token":1})"));
    EXPECT_EQ(encodedJson(FetchMenu{7, "2", "Edit", 5}), json(R"({"version":7,"id":"2","title":"Edit","token":5})"));
    EXPECT_EQ(decodeText<PressMenuItem>(R"({"version":7,"id":"a","title":"Open…","token":6})"),
              (PressMenuItem{7, "a", "Open…", 6}));
    EXPECT_FALSE(decodeText<PressMenuItem>(R"({"token":"6"})"));
}

TEST(MacMenuRules, MenuBarEntries) {
    // An identifier is a plain decimal from 1 to 9999 without sign, space or leading zero. U+0661
    // is a digit in Unicode but not in ASCII, so it is refused too.
    for (const char* id : {"1", "9", "10", "9999"}) EXPECT_TRUE(Rules::isMenuBarID(id)) << id;
    for (const char* id : {"0", "01", "10000", "", "1a", "-1", "+1", " 1", "\u0661"})
        EXPECT_FALSE(Rules::isMenuBarID(id)) << id;

    // Of these seven only "File" and "View" survive. A repeated id loses to the first one shown,
    // but a dropped entry doesn't use up its id: "2" fails twice, once with an empty title and
    // once is not tried again until "View" takes it.
    std::vector<MacMenuItem> menus{
        {"1", " File\n", {}, {}, {}, {}, {}}, {std::nullopt, "No id", {}, {}, {}, {}, {}},
        {"0", "Zero", {}, {}, {}, {}, {}},    {"1", "Duplicate", {}, {}, {}, {}, {}},
        {"2", "\u200B", {}, {}, {}, {}, {}}, // empty once cleaned: not shown
        {"3", "Edit", true, {}, {}, {}, {}}, // a separator is no menu title
        {"2", "View", {}, {}, {}, {}, {}},
    };
    // Adds 50 valid entries to pass the cap. After File and View there is room for ids 10 to 39,
    // which makes 32 shown.
    for (int i = 10; i < 60; ++i) menus.push_back({std::to_string(i), "Menu " + std::to_string(i), {}, {}, {}, {}, {}});
    const auto shown = Rules::menuBarEntries(menus);
    ASSERT_EQ(shown.size(), Rules::maxMenuBarEntries);
    EXPECT_EQ(shown[0].title, "File");
    EXPECT_EQ(shown[1].id, "2");
    EXPECT_EQ(shown[1].title, "View");
    EXPECT_EQ(shown[2].id, "10");
    EXPECT_EQ(shown.back().id, "39");
}

TEST(MacMenuRules, ItemsTextsAndNotes) {
    // Each text is too long or holds something to strip. The key loses its direction override
    // U+202E and is cut to 16 characters, two symbols and 14 letters; limits count characters and
    // not bytes, as the symbols take three bytes each.
    const MacMenuItem item{"a", std::string(150, 't'), {}, {}, "✓✓", "\u202E⌘⇧" + std::string(20, 'K'), {}};
    const auto clean = Rules::cleaned(item);
    EXPECT_EQ(clean.title->size(), Rules::titleLimit);
    EXPECT_EQ(clean.mark, "✓");
    EXPECT_EQ(clean.key, "⌘⇧" + std::string(14, 'K'));
    EXPECT_EQ(Rules::cleaned(std::optional<std::string>(" \t "), 10), std::nullopt);

    const auto withMark = [](std::optional<std::string> mark) {
        return MacMenuItem{"a", "t", {}, {}, std::move(mark), {}, {}};
    };
    // Both an en dash and a plain hyphen mean mixed, and an empty mark is the same as none.
    EXPECT_EQ(Rules::markState(withMark("\u2013")), Rules::MarkState::mixed);
    EXPECT_EQ(Rules::markState(withMark("-")), Rules::MarkState::mixed);
    EXPECT_EQ(Rules::markState(withMark("✓")), Rules::MarkState::on);
    EXPECT_EQ(Rules::markState(withMark("")), Rules::MarkState::off);
    EXPECT_EQ(Rules::markState(withMark(std::nullopt)), Rules::MarkState::off);

    const MacMenuItem plain{"a", "t", {}, {}, {}, {}, {}};
    // An item needs an id, must not be a separator and must not be disabled; a missing `enabled`
    // counts as enabled. The second argument set to true blocks even a good item.
    EXPECT_TRUE(Rules::isChoosable(plain, false));
    EXPECT_FALSE(Rules::isChoosable(plain, true));
    EXPECT_FALSE(Rules::isChoosable({std::nullopt, "t", {}, {}, {}, {}, {}}, false));
    EXPECT_FALSE(Rules::isChoosable({"a", "t", {}, false, {}, {}, {}}, false));
    EXPECT_FALSE(Rules::isChoosable({"a", "t", true, {}, {}, {}, {}}, false));

    EXPECT_EQ(Rules::moreLine(12), "12 more on the Mac");
    // Zero and negative counts give no line, like a missing one.
    EXPECT_EQ(Rules::moreLine(-3), std::nullopt);
    EXPECT_EQ(Rules::moreLine(0), std::nullopt);
    EXPECT_EQ(Rules::moreLine(std::nullopt), std::nullopt);

    MacMenu bar;
    // Sets an empty list, which is different from no list. The steps below build on each other: no
    // note at first, then the stale text, then the same with the app's cleaned name, and last the
    // sender's own note, which wins over both.
    bar.menus.emplace();
    EXPECT_EQ(Rules::barNote(bar), std::nullopt);
    bar.stale = true;
    EXPECT_EQ(Rules::barNote(bar), "The app isn’t responding.");
    bar.app = "  Notes\u200B ";
    EXPECT_EQ(Rules::barNote(bar), "Notes isn’t responding.");
    bar.note = "Busy\nsaving";
    EXPECT_EQ(Rules::barNote(bar), "Busy saving");
    EXPECT_EQ(Rules::menusChanged, "The menus changed. Open the menu again.");
}
