#pragma once

// The modifier set of a key press. The raw value uses the same bits as `InputEvent::Key::modifiers`,
// so a platform mask serves unchanged; bits other than the four modifiers (caps lock, say) ride
// along and never produce key events.
#include <array>
#include <cstddef>
#include <cstdint>

#include "tovi/session/InputEvent.h"

namespace tovi {

struct KeyModifiers {
    std::uint64_t rawValue = 0;
    // In JSON the set is its raw value, a plain number.
    static constexpr auto wireValue = &KeyModifiers::rawValue;

    constexpr KeyModifiers() = default;
    constexpr explicit KeyModifiers(std::uint64_t raw) : rawValue(raw) {}

    static const KeyModifiers shift;
    static const KeyModifiers control;
    static const KeyModifiers option;
    static const KeyModifiers command;
    // Control, option or command: any of them turns a typed key into a raw key or a chord.
    static const KeyModifiers commandLike;

    // One modifier key: its left-hand HID usage and its flag.
    struct Key {
        std::uint16_t usage = 0;
        std::uint64_t flag = 0;
        bool operator==(const Key&) const = default;
    };
    // The modifiers of the set in press order: control, shift, option, command (not bit order).
    struct Keys {
        std::array<Key, 4> items{};
        std::size_t count = 0;
        const Key* begin() const { return items.data(); }
        const Key* end() const { return items.data() + count; }
    };
    constexpr Keys keys() const {
        constexpr std::array<Key, 4> order{Key{224, KeyModifierBits::control}, Key{225, KeyModifierBits::shift},
                                           Key{226, KeyModifierBits::option}, Key{227, KeyModifierBits::command}};
        Keys result;
        for (const auto& key : order) {
            if (rawValue & key.flag) result.items[result.count++] = key;
        }
        return result;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(KeyModifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool intersects(KeyModifiers other) const { return (rawValue & other.rawValue) != 0; }
    constexpr KeyModifiers operator|(KeyModifiers other) const { return KeyModifiers{rawValue | other.rawValue}; }
    constexpr KeyModifiers operator-(KeyModifiers other) const { return KeyModifiers{rawValue & ~other.rawValue}; }
    bool operator==(const KeyModifiers&) const = default;
};

inline constexpr KeyModifiers KeyModifiers::shift{KeyModifierBits::shift};
inline constexpr KeyModifiers KeyModifiers::control{KeyModifierBits::control};
inline constexpr KeyModifiers KeyModifiers::option{KeyModifierBits::option};
inline constexpr KeyModifiers KeyModifiers::command{KeyModifierBits::command};
inline constexpr KeyModifiers KeyModifiers::commandLike{KeyModifierBits::control | KeyModifierBits::option |
                                                        KeyModifierBits::command};

// A key input event: `usage` going down or up with `modifiers` in effect.
inline InputEvent keyEvent(std::uint16_t usage, bool down, std::uint64_t modifiers) {
    return InputEvent{InputEvent::Key{usage, down, modifiers}};
}

} // namespace tovi
