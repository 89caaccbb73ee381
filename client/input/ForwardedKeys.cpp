/*
 * Decides which presses go out as raw key events and keeps `down` as the one record of what is
 * held. A press enters through `began`, or through `commanded`, which runs `began` and `ended`
 * back to back. `releaseAll` drains the list through `ended`. Flags on key-ups are worked out from
 * `down`, so the list has to change before the event is built.
 */
#include "input/ForwardedKeys.h"

#include <algorithm>
#include <bitset>

#include "input/KeyModifiers.h"

namespace tovi {
namespace {

constexpr bool isModifierUsage(std::uint16_t usage) { return usage >= 224 && usage <= 231; }

// Flags of modifier usages 224 to 231: control, shift, option, command, then the right-hand side.
constexpr std::array<std::uint64_t, 8> modifierFlags{KeyModifierBits::control, KeyModifierBits::shift,
                                                     KeyModifierBits::option,  KeyModifierBits::command,
                                                     KeyModifierBits::control, KeyModifierBits::shift,
                                                     KeyModifierBits::option,  KeyModifierBits::command};

const std::bitset<256>& keyUsageBits() {
    static const std::bitset<256> bits = [] {
        std::bitset<256> set;
        for (auto usage : ForwardedKeys::keyUsages) set.set(usage);
        return set;
    }();
    return bits;
}

} // namespace

bool ForwardedKeys::isKeyUsage(std::uint16_t usage) { return usage < 256 && keyUsageBits().test(usage); }

bool ForwardedKeys::goesAsKey(std::uint16_t usage, std::uint64_t modifiers) {
    return isKeyUsage(usage) || (modifiers & KeyModifiers::commandLike.rawValue) != 0;
}

std::uint64_t ForwardedKeys::held() const {
    std::uint64_t mask = 0;
    for (auto usage : down) {
        // Both sides share a flag: with 224 and 228 down, releasing 228 still leaves control in
        // the mask.
        if (isModifierUsage(usage)) mask |= modifierFlags[usage - 224];
    }
    return mask;
}

bool ForwardedKeys::isDown(std::uint16_t usage) const { return std::find(down.begin(), down.end(), usage) != down.end(); }

std::optional<InputEvent> ForwardedKeys::began(std::uint16_t usage, std::uint64_t modifiers) {
    if (!goesAsKey(usage, modifiers)) return std::nullopt;
    // A repeated press adds no second entry, so a single `ended` clears the key, yet it still
    // returns a key-down.
    if (!isDown(usage)) down.push_back(usage);
    // A modifier's own down carries its own flag, whatever the platform's mask said.
    return keyEvent(usage, true, isModifierUsage(usage) ? held() : modifiers);
}

std::optional<InputEvent> ForwardedKeys::ended(std::uint16_t usage) {
    const auto found = std::find(down.begin(), down.end(), usage);
    if (found == down.end()) return std::nullopt;
    // Erased before `held()` runs, so a released modifier no longer counts towards the mask of its
    // own key-up.
    down.erase(found);
    return keyEvent(usage, false, held());
}

std::vector<InputEvent> ForwardedKeys::releaseAll() {
    std::vector<InputEvent> events;
    events.reserve(down.size());
    while (!down.empty()) {
        // `ended` removes the key it is given, which is what shortens the list and ends the loop.
        if (auto event = ended(down.back())) events.push_back(std::move(*event));
    }
    swallowed.clear();
    return events;
}

std::vector<InputEvent> ForwardedKeys::commanded(std::uint16_t usage, std::uint64_t modifiers, double at) {
    // Going on would end in a key-up for a key that is still held.
    if (isDown(usage)) return {};
    auto pressed = began(usage, modifiers);
    if (!pressed) return {};
    commandedAt[usage] = at;
    std::vector<InputEvent> events{std::move(*pressed)};
    if (auto released = ended(usage)) events.push_back(std::move(*released));
    return events;
}

} // namespace tovi
