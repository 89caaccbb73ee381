#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// Chooses one menu item on the Mac (kind pressMenuItem).
// Tokens come from one counter per session, shared by fetches and presses, and are echoed in
// MacMenu::answering.
struct PressMenuItem {
    std::optional<std::int64_t> version; // the menu-bar version it was shown under
    std::optional<std::string> id;       // the item to choose
    std::optional<std::string> title;    // as the client shows it, cleaned
    std::optional<std::int64_t> token;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("version", &PressMenuItem::version), Wire::field("id", &PressMenuItem::id),
                          Wire::field("title", &PressMenuItem::title), Wire::field("token", &PressMenuItem::token)};
    }
    bool operator==(const PressMenuItem&) const = default;
};

} // namespace tovi
