/*
 * Holds one table of keys and derives from it both the list QML shows and the title of an unnamed
 * shortcut. The static functions do the work on standard types, and the members convert for QML.
 */
#include "screens/stream/ShortcutEditor.h"

#include "input/KeyModifiers.h"

namespace tovi {

const std::vector<ShortcutEditor::Key>& ShortcutEditor::keys() {
    // Built on the first call and then shared, so the returned reference stays valid for later
    // callers.
    static const std::vector<Key> table = [] {
        std::vector<Key> out{{"Esc", 41},    {"Tab", 43},   {"Space", 44},  {"Return", 40}, {"⌫ Backspace", 42},
                             {"Del", 76},    {"↑", 82},     {"↓", 81},      {"←", 80},      {"→", 79},
                             {"Home", 74},   {"End", 77},   {"PageUp", 75}, {"PageDown", 78}};
        // Usages run on without gaps in each of these groups: A to Z are 4 to 29, 1 to 5 are 30 to
        // 34, and F1 to F12 are 58 to 69.
        for (int i = 0; i < 26; ++i) out.push_back({std::string(1, char('A' + i)), std::uint16_t(4 + i)});
        for (int i = 0; i < 5; ++i) out.push_back({std::string(1, char('1' + i)), std::uint16_t(30 + i)});
        for (int n = 1; n <= 12; ++n) out.push_back({"F" + std::to_string(n), std::uint16_t(57 + n)});
        return out;
    }();
    return table;
}

std::string ShortcutEditor::defaultLabel(std::uint16_t usage, bool command, bool option, bool control, bool shift) {
    // With command and shift on, usage 4 gives "⇧⌘A"; usage 200 is not in the table and gives
    // "⇧⌘Key".
    std::string label;
    if (control) label += "⌃";
    if (option) label += "⌥";
    if (shift) label += "⇧";
    if (command) label += "⌘";
    for (const auto& key : keys()) {
        if (key.usage == usage) return label + key.name;
    }
    return label + "Key";
}

std::uint64_t ShortcutEditor::modifiers(bool command, bool option, bool control, bool shift) {
    std::uint64_t bits = 0;
    if (command) bits |= KeyModifierBits::command;
    if (option) bits |= KeyModifierBits::option;
    if (control) bits |= KeyModifierBits::control;
    if (shift) bits |= KeyModifierBits::shift;
    return bits;
}

QVariantList ShortcutEditor::keyList() const {
    QVariantList out;
    for (const auto& key : keys()) out.push_back(QVariantMap{{"name", QString::fromStdString(key.name)}, {"usage", int(key.usage)}});
    return out;
}

QString ShortcutEditor::label(int usage, bool command, bool option, bool control, bool shift) const {
    // The range is checked before narrowing, since 65540 would wrap to 4 and be titled as A.
    // Anything out of range becomes 0, which the table does not contain, so the title ends in
    // "Key".
    const auto key = usage < 0 || usage > 0xFFFF ? std::uint16_t(0) : std::uint16_t(usage);
    return QString::fromStdString(defaultLabel(key, command, option, control, shift));
}

qulonglong ShortcutEditor::modifierBits(bool command, bool option, bool control, bool shift) const {
    return modifiers(command, option, control, shift);
}

} // namespace tovi
