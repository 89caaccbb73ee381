/*
 * Turns focus, screen, keyboard and surface events into requests about who holds the keyboard.
 * `take` and `letGo` leave `hold` alone until `became` or `resigned` reports the outcome, while
 * `makeOwn` and `makeAutomatic` come with `hold` already changed. `joined` and `left` reset it
 * directly.
 */
#include "input/HardwareKeyboardPolicy.h"

#include "tovi/core/Wire.h"

namespace tovi {

using Actions = HardwareKeyboardPolicy::Actions;
using Action = HardwareKeyboardPolicy::Action;
using Hold = HardwareKeyboardPolicy::Hold;

std::string_view Action::description() const {
    switch (kind) {
    case Kind::take:
        return automatic ? "take (hardware keyboard)" : "take (the person's)";
    case Kind::makeOwn:
        return "make it the person's";
    case Kind::makeAutomatic:
        return "make it the hardware keyboard's";
    case Kind::letGo:
        return "let go";
    }
    return {};
}

std::optional<Hold> HardwareKeyboardPolicy::holdNamed(std::string_view name) {
    return Wire::enumFromWireName<Hold>(name);
}

std::optional<HardwareKeyboardPolicy::Taker> HardwareKeyboardPolicy::takerNamed(std::string_view name) {
    return Wire::enumFromWireName<Taker>(name);
}

Hold HardwareKeyboardPolicy::unpromptedKind() const {
    // The earlier hold wins even when the keyboard is no longer free; `became` then lets an
    // automatic one go.
    if (lastHeld != Hold::none) return lastHeld;
    return isFree() ? Hold::automatic : Hold::own;
}

Actions HardwareKeyboardPolicy::takeIfWanted() const {
    if (hold == Hold::none && isFree()) return {Action::take(true)};
    return {};
}

Actions HardwareKeyboardPolicy::joined() {
    onScreen = true;
    lastHeld = Hold::none;
    hold = Hold::none;
    if (attached && takers.empty()) return {Action::take(true)};
    return {};
}

Actions HardwareKeyboardPolicy::left() {
    onScreen = false;
    hold = Hold::none;
    return {};
}

Actions HardwareKeyboardPolicy::resigned() {
    // A resign with nothing held must not overwrite `lastHeld` with none.
    if (hold != Hold::none) {
        lastHeld = hold;
        hold = Hold::none;
    }
    return {};
}

Actions HardwareKeyboardPolicy::became(std::optional<bool> automatic) {
    if (automatic) {
        hold = *automatic ? Hold::automatic : Hold::own;
    } else {
        hold = unpromptedKind();
    }
    // A surface may have opened between the take and this report; an automatic hold gives way to
    // it, the person's own stays.
    if (hold == Hold::automatic && !isFree()) return {Action::letGo()};
    return {};
}

Actions HardwareKeyboardPolicy::shown(bool show) {
    if (!show) {
        if (hold != Hold::none) return {Action::letGo()};
        return {};
    }
    if (hold == Hold::own) return {};
    return askedFor();
}

Actions HardwareKeyboardPolicy::attachedChanged(bool nowAttached) {
    if (nowAttached == attached) return {};
    attached = nowAttached;
    if (nowAttached) {
        if (hold == Hold::none && onScreen && takers.empty()) return {Action::take(true)};
        return {};
    }
    if (hold == Hold::automatic) return {Action::letGo()};
    return {};
}

Actions HardwareKeyboardPolicy::takersChanged(std::set<Taker> now) {
    const bool wasEmpty = takers.empty();
    takers = std::move(now);
    if (!takers.empty()) {
        if (hold == Hold::automatic) return {Action::letGo()};
        return {};
    }
    // Only the closing of the last surface prompts a take, not one empty set after another.
    if (wasEmpty) return {};
    return takeIfWanted();
}

Actions HardwareKeyboardPolicy::toggled() {
    // With a free hardware keyboard, repeated toggles swap between own and automatic; without one,
    // an own hold is let go.
    if (hold != Hold::own) return askedFor();
    if (isFree()) {
        hold = Hold::automatic;
        return {Action::makeAutomatic()};
    }
    return {Action::letGo()};
}

Actions HardwareKeyboardPolicy::askedFor() {
    // The overlay already has the keyboard, so only the kind of hold changes and no take is
    // needed.
    if (hold == Hold::automatic) {
        hold = Hold::own;
        return {Action::makeOwn()};
    }
    if (hold == Hold::none && onScreen) return {Action::take(false)};
    return {};
}

} // namespace tovi
