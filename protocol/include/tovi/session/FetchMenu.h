#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// Asks for the menu bar (only `token`) or for the items of one menu (kind fetchMenu).
// Tokens come from one counter per session, shared by fetches and presses, and are echoed in
// MacMenu::answering.
struct FetchMenu {
    std::optional<std::int64_t> version; // the menu-bar version it was shown under
    std::optional<std::string> id;       // the menu whose items are wanted
    std::optional<std::string> title;    // as the client shows it, cleaned
    std::optional<std::int64_t> token;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("version", &FetchMenu::version), Wire::field("id", &FetchMenu::id),
                          Wire::field("title", &FetchMenu::title), Wire::field("token", &FetchMenu::token)};
    }
    bool operator==(const FetchMenu&) const = default;
};

} // namespace tovi
