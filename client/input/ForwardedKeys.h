#pragma once

// Hardware keys that reach the Mac as raw keys rather than as text. Remembers which keys are held
// on the Mac side so that every down gets its up, and can release all of them at once (when the
// overlay lets go of the keyboard). One per input overlay; main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tovi/session/InputEvent.h"

namespace tovi {

class ForwardedKeys {
public:
    // Usages that always go as raw keys: arrows, Escape, forward delete, navigation, F1 to F12,
    // and the control, option and command keys of both sides (not shift).
    static constexpr std::array<std::uint16_t, 28> keyUsages{79, 80, 81, 82, 41, 76, 74, 77, 75, 78,
                                                             58, 59, 60, 61, 62, 63, 64, 65, 66, 67,
                                                             68, 69, 224, 226, 227, 228, 230, 231};

    // Keys held on the Mac side, in the order they went down; each at most once.
    std::vector<std::uint16_t> down;
    // When a key was last delivered through a key command (press timestamps, seconds).
    std::unordered_map<std::uint16_t, double> commandedAt;
    // Hardware presses ignored because a key command already sent them (the overlay fills it).
    std::unordered_set<std::uint16_t> swallowed;

    static bool isKeyUsage(std::uint16_t usage);
    // A listed usage, or any key while control, option or command is held.
    static bool goesAsKey(std::uint16_t usage, std::uint64_t modifiers);

    // The key-down to send for a hardware press, or nothing when it is left to text input.
    std::optional<InputEvent> began(std::uint16_t usage, std::uint64_t modifiers);
    // The key-up of a key that went down raw, or nothing.
    std::optional<InputEvent> ended(std::uint16_t usage);
    // Key-ups of every held key, last pressed first; empties `swallowed` too.
    std::vector<InputEvent> releaseAll();
    // A key the platform delivered as a key command: its down and up, unless it is held already
    // or does not go raw. Records the time so the hardware press that may follow is swallowed.
    std::vector<InputEvent> commanded(std::uint16_t usage, std::uint64_t modifiers, double at);

private:
    std::uint64_t held() const;
    bool isDown(std::uint16_t usage) const;
};

} // namespace tovi
