#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

#include "tovi/core/Wire.h"

namespace tovi {

// What the host streams: nothing, one window, or a whole display (the window list's
// `desktopDisplay`). Wire form: {"none":{}}, {"window":{"_0":id}}, {"desktop":{}}.
struct StreamSource {
    struct None {
        static constexpr std::string_view wireName = "none";
        bool operator==(const None&) const = default;
    };
    struct Window {
        static constexpr std::string_view wireName = "window";
        std::uint32_t id = 0; // the host's window number
        static constexpr auto wireFields() { return std::tuple{Wire::field("_0", &Window::id)}; }
        bool operator==(const Window&) const = default;
    };
    struct Desktop {
        static constexpr std::string_view wireName = "desktop";
        bool operator==(const Desktop&) const = default;
    };

    std::variant<None, Window, Desktop> value;
    static constexpr auto wireValue = &StreamSource::value;

    static StreamSource none() { return {None{}}; }
    static StreamSource window(std::uint32_t id) { return {Window{id}}; }
    static StreamSource desktop() { return {Desktop{}}; }

    // The window id of a `window` source.
    std::optional<std::uint32_t> windowID() const {
        if (const auto* window = std::get_if<Window>(&value)) return window->id;
        return std::nullopt;
    }

    bool operator==(const StreamSource&) const = default;
};

} // namespace tovi
