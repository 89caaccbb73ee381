#pragma once

// One input event replayed on the Mac (kind input): a one-member JSON object named after the
// case, e.g. {"pointer":{"_0":"leftDown","x":0.25,"y":0.5}}.
//
// Positions and scroll steps are fractions of the picture (0 at the left and top, 1 at the right
// and bottom, y downward). The record checks no ranges: values are carried unchanged both ways.
// Only a hidUsage or modifiers that does not fit its width, or an unknown action or phase, fails
// decoding; a non-finite float fails encoding.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "tovi/core/Wire.h"

namespace tovi {

enum class PointerAction { move, leftDown, leftUp, rightDown, rightUp };
constexpr std::array<std::string_view, 5> wireNames(PointerAction) {
    return {"move", "leftDown", "leftUp", "rightDown", "rightUp"};
}

// Boundaries of a continuous scroll and of the coasting that may follow it.
enum class ScrollPhase { began, ended, momentumBegan, momentumEnded };
constexpr std::array<std::string_view, 4> wireNames(ScrollPhase) {
    return {"began", "ended", "momentumBegan", "momentumEnded"};
}

// Bits of `InputEvent::Key::modifiers`: the device's key-modifier flags as they travel. Other bits
// pass through unchanged.
namespace KeyModifierBits {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
} // namespace KeyModifierBits

// The cases of an input event; defined outside it so that it can be default-built.
namespace InputCase {

// The pointer goes to (x, y); unless the action is `move`, a button goes down or up there.
struct Pointer {
    static constexpr std::string_view wireName = "pointer";
    PointerAction action = PointerAction::move;
    double x = 0;
    double y = 0;
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("_0", &Pointer::action), Wire::field("x", &Pointer::x),
                          Wire::field("y", &Pointer::y)};
    }
    bool operator==(const Pointer&) const = default;
};
// One scroll step of (dx, dy) with the pointer at (x, y); positive is rightward and downward.
struct Scroll {
    static constexpr std::string_view wireName = "scroll";
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("x", &Scroll::x), Wire::field("y", &Scroll::y), Wire::field("dx", &Scroll::dx),
                          Wire::field("dy", &Scroll::dy)};
    }
    bool operator==(const Scroll&) const = default;
};
// Composed text typed unchanged.
struct Text {
    static constexpr std::string_view wireName = "text";
    std::string text;
    static constexpr auto wireFields() { return std::tuple{Wire::field("_0", &Text::text)}; }
    bool operator==(const Text&) const = default;
};
struct ScrollGesture {
    static constexpr std::string_view wireName = "scrollGesture";
    ScrollPhase phase = ScrollPhase::began;
    double x = 0;
    double y = 0;
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("_0", &ScrollGesture::phase), Wire::field("x", &ScrollGesture::x),
                          Wire::field("y", &ScrollGesture::y)};
    }
    bool operator==(const ScrollGesture&) const = default;
};
// One physical key down or up: its usage on the HID Keyboard/Keypad page (4 is A; 224 to 227
// are left control, shift, option and command) with the modifier bits in effect.
struct Key {
    static constexpr std::string_view wireName = "key";
    std::uint16_t hidUsage = 0;
    bool down = false;
    std::uint64_t modifiers = 0;
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("hidUsage", &Key::hidUsage), Wire::field("down", &Key::down),
                          Wire::field("modifiers", &Key::modifiers)};
    }
    bool operator==(const Key&) const = default;
};

} // namespace InputCase

struct InputEvent {
    using Pointer = InputCase::Pointer;
    using Scroll = InputCase::Scroll;
    using Text = InputCase::Text;
    using ScrollGesture = InputCase::ScrollGesture;
    using Key = InputCase::Key;

    std::variant<Pointer, Scroll, Text, ScrollGesture, Key> value;
    static constexpr auto wireValue = &InputEvent::value;

    bool operator==(const InputEvent&) const = default;
};

} // namespace tovi
