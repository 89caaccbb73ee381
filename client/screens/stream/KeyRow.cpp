/*
 * Holds the fixed table of special keys and turns a tap on one into events plus the next latched
 * set. Views pick indexes with `shown`, arrange them with `rows`, and pass the key with the
 * current latched set to `tap`. Nothing is remembered here, so the caller must store the returned
 * set and hand it to the next call.
 */
#include "screens/stream/KeyRow.h"

#include "input/KeyChord.h"

namespace tovi::KeyRow {

const std::vector<Key>& all() {
    // The order matters: `shown` takes a prefix of this table and `rows` cuts after the sixth key,
    // so Spotlight has to stay last to be left out alone.
    static const std::vector<Key> keys{
        {KeyKind::press, "esc", 41, {}, "Escape"},
        {KeyKind::press, "tab", 43, {}, "Tab"},
        {KeyKind::modifier, "ctrl", 0, KeyModifiers::control, "Control"},
        {KeyKind::modifier, "opt", 0, KeyModifiers::option, "Option"},
        {KeyKind::modifier, "cmd", 0, KeyModifiers::command, "Command"},
        {KeyKind::modifier, "shift", 0, KeyModifiers::shift, "Shift"},
        {KeyKind::arrow, "chevron.left", 80, {}, "向左鍵"},
        {KeyKind::arrow, "chevron.down", 81, {}, "向下鍵"},
        {KeyKind::arrow, "chevron.up", 82, {}, "向上鍵"},
        {KeyKind::arrow, "chevron.right", 79, {}, "向右鍵"},
        {KeyKind::keyboard, "keyboard", 0, {}, ""},
        {KeyKind::spotlight, "sparkle.magnifyingglass", 0, {}, ""},
    };
    return keys;
}

std::vector<int> shown(Keys keys, bool showSpotlight) {
    const int count = keys == Keys::phone ? 6 : showSpotlight ? 12 : 11;
    std::vector<int> indexes;
    for (int i = 0; i < count; ++i) indexes.push_back(i);
    return indexes;
}

std::vector<std::vector<int>> rows(const std::vector<int>& shown, bool splitKeys) {
    if (!splitKeys) return {shown};
    // Twelve keys split into 6 and 6, eleven into 6 and 5; the phone's six leave an empty second
    // row.
    const auto cut = shown.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(6, shown.size()));
    return {std::vector<int>(shown.begin(), cut), std::vector<int>(cut, shown.end())};
}

Tap tap(const Key& key, KeyModifiers latched) {
    switch (key.kind) {
    case KeyKind::press:
    // The latched modifiers go into this key's events and the returned set is empty, so they apply
    // to one key.
    case KeyKind::arrow: return {KeyChord::press(key.usage, latched), {}, false};
    // XOR toggles the modifier and sends nothing: with control latched, option gives both, and
    // control again leaves option.
    case KeyKind::modifier: return {{}, KeyModifiers{latched.rawValue ^ key.modifier.rawValue}, false};
    case KeyKind::spotlight: return {KeyChord::spotlight(), {}, false};
    // Showing or hiding the keyboard keeps the modifiers latched for the next key.
    case KeyKind::keyboard: return {{}, latched, true};
    }
    return {{}, latched, false};
}

bool held(const Key& key, KeyModifiers latched) {
    return key.kind == KeyKind::modifier && latched.contains(key.modifier);
}

std::string accessibilityLabel(const Key& key, KeyModifiers latched, bool keyboardShown) {
    switch (key.kind) {
    case KeyKind::modifier:
        return key.spoken + (held(key, latched) ? ", held. Tap to release." : ", hold for the next key");
    case KeyKind::keyboard: return keyboardShown ? "隱藏鍵盤" : "顯示鍵盤";
    case KeyKind::spotlight: return "在 Mac 開啟 Spotlight";
    default: return key.spoken;
    }
}

} // namespace tovi::KeyRow
