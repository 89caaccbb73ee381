#pragma once

// Display modes of a Mac display (message kind toviResolution, both directions): the client asks
// for the modes of a display or for a switch; the host answers with the modes it offers.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tovi/core/Wire.h"

namespace tovi {

// One display mode; `pixelWidth` / `width` is its pixel density.
struct ToviResolution {
    std::int32_t id = 0;
    std::int64_t width = 0;  // screen points
    std::int64_t height = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double hz = 0;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviResolution::id), Wire::field("width", &ToviResolution::width),
                          Wire::field("height", &ToviResolution::height),
                          Wire::field("pixelWidth", &ToviResolution::pixelWidth),
                          Wire::field("pixelHeight", &ToviResolution::pixelHeight),
                          Wire::field("hz", &ToviResolution::hz)};
    }
    bool operator==(const ToviResolution&) const = default;
};

struct ToviResolutionOptions {
    std::uint32_t display = 0;
    std::int32_t current = 0;            // id of the mode in use
    std::optional<std::int32_t> original; // id of the mode before the connection, to restore
    std::vector<ToviResolution> choices;  // in the host's order, which breaks ties
    std::optional<std::string> error;

    struct PixelSize {
        double width = 0;
        double height = 0;
    };

    // The offered mode that best fits a picture of `size` pixels on a screen of `scale`: closest
    // size and shape first, then the density nearest the scale, then the current mode, then the
    // higher refresh rate, then the earlier in the list. Nothing for an empty or non-positive size
    // or an empty list.
    std::optional<ToviResolution> closest(PixelSize size, double scale) const;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("display", &ToviResolutionOptions::display),
                          Wire::field("current", &ToviResolutionOptions::current),
                          Wire::field("original", &ToviResolutionOptions::original),
                          Wire::field("choices", &ToviResolutionOptions::choices),
                          Wire::field("error", &ToviResolutionOptions::error)};
    }
};

struct ToviResolutionRequest {
    // The cases carry no member initializers so that the variant can be default-constructed
    // inside the enclosing class; value-initialization zeroes them.
    struct List {
        static constexpr std::string_view wireName = "list";
        std::uint32_t display;
        static constexpr auto wireFields() { return std::tuple{Wire::field("display", &List::display)}; }
    };
    struct Set {
        static constexpr std::string_view wireName = "set";
        std::uint32_t display;
        std::int32_t current; // the mode the sender last learned as current
        std::int32_t wanted;
        static constexpr auto wireFields() {
            return std::tuple{Wire::field("display", &Set::display), Wire::field("current", &Set::current),
                              Wire::field("wanted", &Set::wanted)};
        }
    };

    std::variant<List, Set> value;
    static constexpr auto wireValue = &ToviResolutionRequest::value;

    static ToviResolutionRequest list(std::uint32_t display) { return {List{display}}; }
    static ToviResolutionRequest set(std::uint32_t display, std::int32_t current, std::int32_t wanted) {
        return {Set{display, current, wanted}};
    }

    std::uint32_t display() const {
        return std::visit([](const auto& request) { return request.display; }, value);
    }
};

} // namespace tovi
