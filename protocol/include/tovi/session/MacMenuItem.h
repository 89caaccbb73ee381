#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// One menu-bar title or one menu item of the mirrored Mac menus. Every field is optional and
// nothing is checked when decoding; `MacMenuRules` says how the fields are shown.
struct MacMenuItem {
    std::optional<std::string> id;    // given back in a fetch or press; none: not choosable
    std::optional<std::string> title; // none, or empty once cleaned: not shown
    std::optional<bool> separator;    // true: a line between groups, other fields ignored
    std::optional<bool> enabled;      // false: shown but not choosable; absent counts as true
    std::optional<std::string> mark;  // empty or absent off, "-" or "–" mixed, anything else on
    std::optional<std::string> key;   // the shortcut as display text
    std::optional<bool> submenu;      // true: opens a submenu, fetched on demand

    static constexpr auto wireFields() {
        using I = MacMenuItem;
        return std::tuple{Wire::field("id", &I::id),
                          Wire::field("title", &I::title),
                          Wire::field("separator", &I::separator),
                          Wire::field("enabled", &I::enabled),
                          Wire::field("mark", &I::mark),
                          Wire::field("key", &I::key),
                          Wire::field("submenu", &I::submenu)};
    }
    bool operator==(const MacMenuItem&) const = default;
};

} // namespace tovi
