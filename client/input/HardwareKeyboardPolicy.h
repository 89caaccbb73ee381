#pragma once

// Who holds the keyboard: the input overlay on behalf of an attached hardware keyboard
// ("automatic", no on-screen keyboard), the overlay because the person asked ("own"), or nobody.
// A pure decision table: every event updates the state and returns the actions the keyboard
// proxy performs, in order. Main thread only.
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace tovi {

class HardwareKeyboardPolicy {
public:
    enum class Hold { none, automatic, own };
    // Open surfaces that want the keyboard for text fields of their own.
    enum class Taker { settings, pairing, tour, drawer, menus };

    struct Action {
        enum class Kind { take, makeOwn, makeAutomatic, letGo };
        Kind kind = Kind::letGo;
        bool automatic = false; // for `take`: the take is for the hardware keyboard

        static constexpr Action take(bool automatic) { return {Kind::take, automatic}; }
        static constexpr Action makeOwn() { return {Kind::makeOwn, false}; }
        static constexpr Action makeAutomatic() { return {Kind::makeAutomatic, false}; }
        static constexpr Action letGo() { return {Kind::letGo, false}; }

        std::string_view description() const;
        bool operator==(const Action&) const = default;
    };
    using Actions = std::vector<Action>;

    static std::optional<Hold> holdNamed(std::string_view name);
    static std::optional<Taker> takerNamed(std::string_view name);

    Hold hold = Hold::none;
    bool attached = false;
    std::set<Taker> takers;
    bool onScreen = false;
    Hold lastHeld = Hold::none; // the hold in force when the overlay last lost first responder

    explicit HardwareKeyboardPolicy(bool attached = false) : attached(attached) {}

    Actions joined();
    Actions left();
    Actions resigned();
    // `automatic` is the flag of the take that asked for it; absent when the platform restored focus.
    Actions became(std::optional<bool> automatic);
    Actions shown(bool show);
    Actions attachedChanged(bool nowAttached);
    Actions takersChanged(std::set<Taker> now);
    Actions toggled();

    // The hold to assume when the overlay becomes first responder unasked.
    Hold unpromptedKind() const;
    Actions takeIfWanted() const;

    bool operator==(const HardwareKeyboardPolicy&) const = default;

private:
    bool isFree() const { return onScreen && attached && takers.empty(); }
    // The person asked for the keyboard: take it for them, or turn the hardware hold into theirs.
    Actions askedFor();
};

constexpr std::array<std::string_view, 3> wireNames(HardwareKeyboardPolicy::Hold) {
    return {"none", "automatic", "own"};
}
constexpr std::array<std::string_view, 5> wireNames(HardwareKeyboardPolicy::Taker) {
    return {"settings", "pairing", "tour", "drawer", "menus"};
}

} // namespace tovi
