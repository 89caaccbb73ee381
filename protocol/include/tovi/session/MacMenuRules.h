#pragma once

// How the mirrored Mac menus read the host's menu records: every text is cleaned as safe display
// text with its own limit (a text empty after cleaning counts as absent), and the fixed English
// lines the mirror shows (passed through the translation table like every library text).
//
// Menu-bar entry ids are decimal numbers of one to four digits without a leading zero. The id "0"
// is refused too: the first digit must be 1 to 9.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovi/session/MacMenu.h"
#include "tovi/session/MacMenuItem.h"

namespace tovi::MacMenuRules {

inline constexpr std::size_t appLimit = 64;
inline constexpr std::size_t noteLimit = 300;
inline constexpr std::size_t titleLimit = 100;
inline constexpr std::size_t keyLimit = 16;
inline constexpr std::size_t markLimit = 1;
inline constexpr std::size_t maxMenuBarEntries = 32;

inline constexpr std::string_view menusChanged = "The menus changed. Open the menu again.";
inline constexpr std::string_view noItems = "No items";
inline constexpr std::string_view moreSuffix = " more on the Mac";            // after the count
inline constexpr std::string_view notRespondingSuffix = " isn’t responding."; // after the app's name
inline constexpr std::string_view unnamedApp = "The app";

// The cleaned text, or nothing when it is absent or empty once cleaned.
std::optional<std::string> cleaned(const std::optional<std::string>& text, std::size_t limit);

// The item with title, mark and key cleaned by their limits; id and flags unchanged.
MacMenuItem cleaned(const MacMenuItem& item);

// One to four ASCII digits, no leading zero, not "0".
bool isMenuBarID(std::string_view id);

// The menu-bar entries to show, cleaned, in order: separators, entries without a valid id or
// with an id already shown, and entries without a title are skipped; at most 32.
std::vector<MacMenuItem> menuBarEntries(const std::vector<MacMenuItem>& menus);

enum class MarkState { off, mixed, on };
// Absent or empty: off; hyphen-minus or en dash: mixed; any other character: on.
MarkState markState(const MacMenuItem& item);

// An item with an id, not disabled and not a separator, in a menu that is not stale.
bool isChoosable(const MacMenuItem& item, bool stale);

// "12 more on the Mac" when more than 0 items were left out.
std::optional<std::string> moreLine(std::optional<std::int64_t> more);

// The note shown with a menu bar: its cleaned note, or for a stale bar without one the app's
// cleaned name (or "The app") followed by " isn’t responding.".
std::optional<std::string> barNote(const MacMenu& bar);

} // namespace tovi::MacMenuRules
