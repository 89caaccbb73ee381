#pragma once

// The mirrored Mac menus as menu elements: the top-level menus for the pop-up button or for the
// window's menu bar, the elements of one fetched menu, and the disabled note rows. Titles are
// the Mac's texts as they are; `mnemonicSafe` makes a title safe for a control that reads "&" as
// a mnemonic. Pure; the menus' views build their items from these.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/MacMenuState.h"

namespace tovi::MacMenuElements {

// The menu-bar identifier of a mirrored top-level menu: this prefix and the Mac's menu id.
inline constexpr std::string_view barPrefix = "app.velnor.tovi.macmenu.";

struct Element {
    enum class Kind {
        menu,      // opens and fetches `row` (a top-level menu when `topLevelVersion` is set)
        action,    // an item that presses `row`
        note,      // a disabled informational row with an optional subtitle
        disabled,  // a disabled row with a title and no effect
        separator, // between inline groups
    };
    Kind kind = Kind::note;
    std::string title{};
    std::optional<std::string> subtitle{};
    std::optional<std::string> identifier{}; // menu-bar menus only
    MacMenuState::Row row{};
    std::optional<std::int64_t> topLevelVersion{};
    bool operator==(const Element&) const = default;
};

// The state's top-level menus; empty without a version. The pop-up variant puts the note first
// and shows every menu as a disabled row while stale or disabled; the bar variant offers every
// menu as a menu with its bar identifier and shows no note.
std::vector<Element> topMenus(const MacMenuState& state, bool barIdentifiers);
// Rows one opened menu shows at most; the rest is counted in a last note row.
inline constexpr std::size_t shownLimit = 400;
// The elements of a fetch's answer: its sections with separators between them, or one note;
// past `shownLimit` elements, a note of how many more the Mac has.
std::vector<Element> content(const MacMenuState::Content& content);
Element element(const MacMenuState::Row& row);
// A note "Sentence (detail)." reads as the title "Sentence." with the subtitle "detail".
Element noteAction(std::string_view text);
// Every "&" doubled, so that no character of a Mac title becomes a mnemonic.
std::string mnemonicSafe(std::string_view title);

} // namespace tovi::MacMenuElements
