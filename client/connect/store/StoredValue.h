#pragma once

// What the settings-backed stores share about one stored value: its text, and keeping a value that
// could not be read whole aside under "<key>.unreadable" (".unreadable.2", … for later distinct
// ones) before anything replaces it, so nothing once saved is thrown away. Main thread only.

#include <QSettings>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>

namespace tovi::StoredValue {

inline constexpr char unreadableSuffix[] = ".unreadable";

// The stored text of a value: text as it is, bytes with ill-formed UTF-8 replaced (`whole` set
// false then); nothing for any other type (`whole` false).
std::optional<std::string> text(const QVariant& value, bool& whole);

// Copies the value under `key` into the first free ".unreadable" slot, unless a slot already holds
// the same value; `write` stores it. False when every slot is taken by other values.
bool keepAside(QSettings& settings, const QString& key, const std::function<void(const QString&, const QVariant&)>& write);

} // namespace tovi::StoredValue
