// The Mac's menus as menu elements: the pop-up and bar variants of the top-level menus, the
// rows of a fetched menu, the note rows' split into title and detail, and mnemonic-safe titles.

#include <gtest/gtest.h>

#include "screens/menus/MacMenuElements.h"

namespace tovi {
namespace {

using Element = MacMenuElements::Element;
using Kind = Element::Kind;
using Row = MacMenuState::Row;

// Version 7 matches the version stateWith gives the whole state, so the topLevelVersion expected
// below holds wherever it is read from.
Row top(std::string id, std::string title, bool enabled = true) {
    return Row{.kind = Row::Kind::submenu, .id = std::move(id), .title = std::move(title), .enabled = enabled, .version = 7};
}
// File is enabled and Edit is not, so each list built from this state shows how both are treated.
// Staleness and the note are set separately.
MacMenuState stateWith(bool stale, std::optional<std::string> note) {
    MacMenuState state;
    state.version = 7;
    state.menus = {top("1", "File"), top("2", "Edit", false)};
    state.stale = stale;
    state.note = std::move(note);
    return state;
}
std::vector<Kind> kinds(const std::vector<Element>& elements) {
    std::vector<Kind> out;
    for (const auto& element : elements) out.push_back(element.kind);
    return out;
}

TEST(MacMenuElements, TopLevelMenusForThePopUpAndTheBar) {
    EXPECT_TRUE(MacMenuElements::topMenus(MacMenuState{}, false).empty());
    EXPECT_TRUE(MacMenuElements::topMenus(MacMenuState{}, true).empty());

    // While the menus are current, a row's own enabled flag decides: File can be opened, Edit
    // becomes a disabled element. The identifier stays empty because only the bar variant sets it.
    const auto calm = MacMenuElements::topMenus(stateWith(false, std::nullopt), false);
    EXPECT_EQ(kinds(calm), (std::vector<Kind>{Kind::menu, Kind::disabled}));
    EXPECT_EQ(calm[0].topLevelVersion, 7);
    EXPECT_FALSE(calm[0].identifier);

    // Staleness overrides the flag: File, still enabled in its row, is disabled too. The note
    // comes first, parted from the menus by a separator.
    const auto stale = MacMenuElements::topMenus(stateWith(true, "Finder isn’t responding."), false);
    EXPECT_EQ(kinds(stale), (std::vector<Kind>{Kind::note, Kind::separator, Kind::disabled, Kind::disabled}));
    EXPECT_EQ(stale[0].title, "Finder isn’t responding.");

    // The kinds are asserted before the elements are indexed, so a shorter list ends the test
    // rather than being read past its end.
    const auto bar = MacMenuElements::topMenus(stateWith(true, "Finder isn’t responding."), true);
    ASSERT_EQ(kinds(bar), (std::vector<Kind>{Kind::menu, Kind::menu})) << "the bar has no note and offers every menu";
    EXPECT_EQ(bar[0].identifier, "app.velnor.tovi.macmenu.1");
    EXPECT_EQ(bar[1].identifier, "app.velnor.tovi.macmenu.2");
    // Edit is offered as a menu here, yet its row still says disabled: the element carries the row
    // unchanged.
    EXPECT_EQ(bar[1].row, top("2", "Edit", false));
}

TEST(MacMenuElements, NotesSplitIntoTitleAndDetail) {
    struct Case {
        std::string text, title;
        std::optional<std::string> subtitle;
    };
    // Only the last parenthesis becomes the detail, so "A (b) c (d)." keeps "(b)" in its title. A
    // full stop after the parenthesis moves to the end of the title; without one, none is added.
    // An empty detail, or nothing before the parenthesis, leaves the text whole.
    for (const auto& c : std::vector<Case>{
             {"Finder isn’t responding (busy).", "Finder isn’t responding.", "busy"},
             {"Quit first (then retry)", "Quit first", "then retry"},
             {"(only a detail).", "(only a detail).", std::nullopt},
             {"A (b) c (d).", "A (b) c.", "d"},
             {"Empty ().", "Empty ().", std::nullopt},
             {"No items", "No items", std::nullopt},
         }) {
        const auto note = MacMenuElements::noteAction(c.text);
        EXPECT_EQ(note.kind, Kind::note);
        EXPECT_EQ(note.title, c.title) << c.text;
        EXPECT_EQ(note.subtitle, c.subtitle) << c.text;
    }
}

TEST(MacMenuElements, RowsOfAFetchedMenu) {
    EXPECT_EQ(kinds(MacMenuElements::content(MacMenuState::Content::saying("Studio didn’t answer. Open the menu again."))),
              (std::vector<Kind>{Kind::note}));

    // A disabled item still becomes an action, unlike a disabled top-level menu; its enabled state
    // travels in the row.
    Row copy{.kind = Row::Kind::item, .id = "3", .title = "Copy", .key = "⌘C", .enabled = false, .mark = Row::Mark::mixed,
             .version = 7};
    Row recent{.kind = Row::Kind::submenu, .id = "4", .title = "Open Recent", .enabled = true, .version = 7};
    // The same submenu without an id, the only difference that can turn it from a menu into a
    // disabled element.
    Row lost = recent;
    lost.id.reset();
    // Separators stand between sections only, not before the first or after the last: 1 + 3 + 1
    // rows and two separators make seven elements.
    MacMenuState::Content content{.sections = {{Row::note("Busy.")}, {copy, recent, lost}, {Row::note("2 more on the Mac")}}};
    const auto elements = MacMenuElements::content(content);
    ASSERT_EQ(kinds(elements), (std::vector<Kind>{Kind::note, Kind::separator, Kind::action, Kind::menu, Kind::disabled,
                                                  Kind::separator, Kind::note}));
    EXPECT_EQ(elements[2].subtitle, "⌘C") << "a disabled item keeps its key";
    EXPECT_EQ(elements[2].row.mark, Row::Mark::mixed);
    EXPECT_FALSE(elements[3].topLevelVersion) << "a submenu is fetched with its own row's version";
}

// Qt reads a single ampersand in a menu title as a mnemonic mark and a doubled one as a literal.
// Each is doubled by itself, so two become four.
TEST(MacMenuElements, AmpersandsNeverBecomeMnemonics) {
    EXPECT_EQ(MacMenuElements::mnemonicSafe("Save & Quit"), "Save && Quit");
    EXPECT_EQ(MacMenuElements::mnemonicSafe("&&File"), "&&&&File");
    EXPECT_EQ(MacMenuElements::mnemonicSafe("Edit"), "Edit");
}

} // namespace
} // namespace tovi
