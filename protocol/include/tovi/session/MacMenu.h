#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tovi/session/MacMenuItem.h"
#include "tovi/core/Wire.h"

namespace tovi {

// The host's menu message (kind macMenu): a menu-bar message when it carries `menus`, otherwise
// an answer to the request whose token is in `answering`. Every field is optional; nothing is
// checked when decoding.
struct MacMenu {
    std::optional<std::int64_t> version; // generation of the menu bar
    std::optional<std::string> app;      // frontmost app's name
    std::optional<std::string> bundleID;
    std::optional<std::vector<MacMenuItem>> menus; // the menu bar
    std::optional<std::int64_t> answering;         // token of the answered request
    std::optional<std::string> menu;
    std::optional<std::vector<MacMenuItem>> items; // the fetched menu, top to bottom
    std::optional<std::int64_t> more;              // items left out; 0 or absent: none
    std::optional<bool> pressed;                   // press outcome: true done, false refused
    std::optional<bool> stale;                     // the app is not responding
    std::optional<std::string> note;               // a line to show with the menu

    bool isMenuBar() const { return menus.has_value(); }
    bool isAnswer() const { return !menus && answering; }

    static constexpr auto wireFields() {
        using M = MacMenu;
        return std::tuple{Wire::field("version", &M::version),
                          Wire::field("app", &M::app),
                          Wire::field("bundleID", &M::bundleID),
                          Wire::field("menus", &M::menus),
                          Wire::field("answering", &M::answering),
                          Wire::field("menu", &M::menu),
                          Wire::field("items", &M::items),
                          Wire::field("more", &M::more),
                          Wire::field("pressed", &M::pressed),
                          Wire::field("stale", &M::stale),
                          Wire::field("note", &M::note)};
    }
    bool operator==(const MacMenu&) const = default;
};

} // namespace tovi
