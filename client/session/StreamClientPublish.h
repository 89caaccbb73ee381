/*
 * Converts session values to QVariant through a set of overloads, from which publish picks one at
 * compile time by the field's type. Publishing a field of a new type therefore needs a variantOf
 * overload for it. Integers are widened to qlonglong, so unsigned 32-bit ids keep their value.
 */
#pragma once

// How the session object publishes one property: a changed value is stored, announced with its
// name and value, and the shared change signal fires. Main thread only.

#include <QVariant>

#include "session/StreamClient.h"

namespace tovi::publishing {

// Any type but a string is cast to qlonglong, so a fractional value would lose its fraction. An
// empty optional gives an invalid QVariant.
template <typename T>
inline QVariant optionalVariant(const std::optional<T>& value) {
    if (!value) return {};
    if constexpr (std::is_same_v<T, std::string>) return QString::fromStdString(*value);
    else return QVariant::fromValue(static_cast<qlonglong>(*value));
}

inline QVariant variantOf(const std::string& v) { return QString::fromStdString(v); }
inline QVariant variantOf(bool v) { return v; }
inline QVariant variantOf(double v) { return v; }
inline QVariant variantOf(std::int64_t v) { return static_cast<qlonglong>(v); }
inline QVariant variantOf(const QSize& v) { return v; }
inline QVariant variantOf(const QDateTime& v) { return v; }
// A window source reads like "window 42"; a source that is neither window nor desktop reads
// "none".
inline std::string sourceName(const StreamSource& source) {
    if (auto id = source.windowID()) return "window " + std::to_string(*id);
    return std::holds_alternative<StreamSource::Desktop>(source.value) ? "desktop" : "none";
}
inline QVariant variantOf(std::uint32_t v) { return static_cast<qlonglong>(v); }
inline QVariant variantOf(const StreamSource& v) { return QString::fromStdString(sourceName(v)); }
inline QVariant variantOf(const Notice& v) { return QString::fromStdString(v.text); }
inline QVariant variantOf(DiscoveryPolicy::Method v) {
    return v == DiscoveryPolicy::Method::wired ? "wired" : v == DiscoveryPolicy::Method::wifi ? "wifi" : "direct";
}
inline QVariant variantOf(const std::vector<WindowInfo>& v) {
    QVariantList ids;
    for (const auto& window : v) ids.append(static_cast<qlonglong>(window.id));
    return ids;
}
inline QVariant variantOf(const std::vector<ToviDisplay>& v) {
    QVariantList names;
    for (const auto& display : v) names.append(QString::fromStdString(display.name));
    return names;
}
// Unwraps the optional and lets the overload for the inner type do the conversion.
template <typename T>
inline QVariant variantOf(const std::optional<T>& v) {
    return v ? variantOf(*v) : QVariant();
}


} // namespace tovi::publishing

namespace tovi {

template <typename T>
void StreamClient::publish(T& field, T value, const char* name) {
    // An equal value sends no signals. Otherwise the field is stored before either signal, so a
    // slot that reads the state sees the new value; the variant is built from the field because
    // value has been moved from.
    if (field == value) return;
    field = std::move(value);
    emit published(QString::fromLatin1(name), publishing::variantOf(field));
    emit stateChanged();
}

} // namespace tovi
