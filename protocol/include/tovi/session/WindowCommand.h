#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// Closes, minimizes or fills the screen with one Mac window (kind windowCommand).
struct WindowCommand {
    enum class Action { close, minimize, fullScreen };

    std::uint32_t id = 0;
    Action action = Action::close;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &WindowCommand::id), Wire::field("action", &WindowCommand::action)};
    }
    bool operator==(const WindowCommand&) const = default;
};

constexpr std::array<std::string_view, 3> wireNames(WindowCommand::Action) {
    return {"close", "minimize", "fullScreen"};
}

} // namespace tovi
