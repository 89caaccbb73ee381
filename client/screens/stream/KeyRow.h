#pragma once

// The portrait screens' row of special keys: Escape, Tab, four latching modifiers, the arrows,
// the keyboard key and Spotlight (a phone shows the first six). A tap becomes the key events the
// Mac receives as if a hardware key were pressed; latched modifiers wrap the next key, then clear.
// Pure rules; the view draws the caps and hands taps here.

#include <cstdint>
#include <string>
#include <vector>

#include "input/KeyModifiers.h"
#include "tovi/session/InputEvent.h"

namespace tovi::KeyRow {

enum class KeyKind { press, arrow, modifier, keyboard, spotlight };

struct Key {
    KeyKind kind = KeyKind::press;
    std::string label;  // the cap's text, or its symbol name for arrows, keyboard and Spotlight
    std::uint16_t usage = 0;
    KeyModifiers modifier;
    std::string spoken;
};

enum class Keys { full, phone };

// All twelve keys in row order; a key's index here names it to the views.
const std::vector<Key>& all();
// Indexes into `all()` of the keys shown.
std::vector<int> shown(Keys keys, bool showSpotlight);
// One row, or with split keys the first six and the rest (possibly none).
std::vector<std::vector<int>> rows(const std::vector<int>& shown, bool splitKeys);

struct Tap {
    std::vector<InputEvent> events; // to send in order
    KeyModifiers latched;           // the latched set afterwards
    bool toggleKeyboard = false;
};
Tap tap(const Key& key, KeyModifiers latched);

// Every bit of the key's modifiers is latched.
bool held(const Key& key, KeyModifiers latched);
// The spoken label of a key in its current state.
std::string accessibilityLabel(const Key& key, KeyModifiers latched, bool keyboardShown);

} // namespace tovi::KeyRow
