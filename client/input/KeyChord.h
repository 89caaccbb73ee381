#pragma once

// The full ordered key events of one key pressed with modifiers: modifier downs, the key's down
// and up, modifier ups in reverse order. Used by the key row, the shortcut bar and the text path.
#include <cstdint>
#include <vector>

#include "input/KeyModifiers.h"
#include "tovi/session/InputEvent.h"

namespace tovi::KeyChord {

std::vector<InputEvent> press(std::uint16_t usage, KeyModifiers with);
// Key-ups of the set's modifiers, command first; each carries the modifiers still held after it.
std::vector<InputEvent> modifiersUp(KeyModifiers set);
// Command+Space, computed once.
const std::vector<InputEvent>& spotlight();

} // namespace tovi::KeyChord
