#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"

namespace tovi {

// A position on the picture as fractions of its width and height from the top-left corner; in
// JSON an array of two numbers, x then y.
struct ToviInkPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ToviInkPoint&) const = default;
};

template <>
struct WireCodec<ToviInkPoint> {
    static bool write(Json& out, const ToviInkPoint& point);
    static bool read(const Json& in, ToviInkPoint& point, Wire::Context& context);
};

// One annotation mark. A mark that is redrawn while it grows keeps its id. Decoding takes any
// mark of a known tool and ink; `isValid` decides whether it may join a drawing.
struct ToviInkMark {
    enum class Tool { pen, highlighter, rectangle, arrow, text };
    enum class Ink { red, yellow, green, blue, white };

    static constexpr std::array allTools{Tool::pen, Tool::highlighter, Tool::rectangle, Tool::arrow, Tool::text};
    // The toolbar offers the inks in this order.
    static constexpr std::array allInks{Ink::red, Ink::yellow, Ink::green, Ink::blue, Ink::white};

    static constexpr std::size_t pointLimit = 256;
    static constexpr std::size_t textByteLimit = 512; // UTF-8 bytes

    Uuid id;
    Tool tool = Tool::pen;
    Ink ink = Ink::red;
    std::vector<ToviInkPoint> points;
    std::string text; // the words of a text mark; empty for every other tool

    // 1 to 256 points, each within 0 to 1; text of at most 512 bytes. Pens and highlighters carry
    // no text; rectangles and arrows at most two points and no text; a text mark exactly one
    // point and a non-empty text of valid UTF-8 without control or format characters.
    bool isValid() const;

    friend constexpr std::array<std::string_view, 5> wireNames(Tool) {
        return {"pen", "highlighter", "rectangle", "arrow", "text"};
    }
    friend constexpr std::array<std::string_view, 5> wireNames(Ink) {
        return {"red", "yellow", "green", "blue", "white"};
    }

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviInkMark::id), Wire::field("tool", &ToviInkMark::tool),
                          Wire::field("ink", &ToviInkMark::ink), Wire::field("points", &ToviInkMark::points),
                          Wire::field("text", &ToviInkMark::text)};
    }
    bool operator==(const ToviInkMark&) const = default;
};

} // namespace tovi
