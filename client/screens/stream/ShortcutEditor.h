#pragma once

// QML singleton `ShortcutEditor`: the rules of the custom-shortcut editor — the keys it offers
// and the title a shortcut gets when the person gives none. Pure.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tovi {

class ShortcutEditor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShortcutEditor)
    QML_SINGLETON
    // {name, usage} in the editor's order.
    Q_PROPERTY(QVariantList keys READ keyList CONSTANT)

public:
    using QObject::QObject;

    struct Key {
        std::string name;
        std::uint16_t usage = 0;
    };
    // Esc, Tab, Space, Return, Backspace, Del, the arrows, Home, End, PageUp, PageDown, A–Z,
    // 1–5 and F1–F12: 57 keys.
    static const std::vector<Key>& keys();
    // Control, option, shift, command glyphs (in that order, whatever the switches' order), then
    // the key's name, or "Key" for a usage not offered.
    static std::string defaultLabel(std::uint16_t usage, bool command, bool option, bool control, bool shift);
    // The raw modifier bits of the four switches.
    static std::uint64_t modifiers(bool command, bool option, bool control, bool shift);

    QVariantList keyList() const;
    Q_INVOKABLE QString label(int usage, bool command, bool option, bool control, bool shift) const;
    Q_INVOKABLE qulonglong modifierBits(bool command, bool option, bool control, bool shift) const;
};

} // namespace tovi
