/*
 * Shorthand for key tests: keys() turns short K entries into the InputEvent list that a test
 * compares against, using the one-letter and two-letter constants for direction and modifier
 * flags.
 */
#pragma once

// Compact key events for expectations: {usage, down, modifiers}.
#include <cstdint>
#include <ostream>
#include <vector>

#include "input/KeyModifiers.h"
#include "tovi/core/Wire.h"

namespace tovi {

struct K {
    std::uint16_t usage;
    bool down;
    std::uint64_t modifiers;
};

inline std::vector<InputEvent> keys(std::initializer_list<K> list) {
    std::vector<InputEvent> events;
    for (const auto& k : list) events.push_back(keyEvent(k.usage, k.down, k.modifiers));
    return events;
}

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside InputEvent.
// Failures then show the encoded event.
inline void PrintTo(const InputEvent& event, std::ostream* out) {
    const auto bytes = Wire::encode(event);
    *out << std::string(bytes.begin(), bytes.end());
}

inline constexpr bool D = true;
inline constexpr bool U = false;
inline constexpr std::uint64_t sh = KeyModifierBits::shift;
inline constexpr std::uint64_t ct = KeyModifierBits::control;
inline constexpr std::uint64_t op = KeyModifierBits::option;
inline constexpr std::uint64_t cm = KeyModifierBits::command;

} // namespace tovi
