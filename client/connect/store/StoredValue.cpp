/*
 * Reads one stored value as text and copies unreadable values to spare keys in the same settings.
 * The whole flag is only ever lowered here, so the caller sets it to true first; keepAside looks
 * up slots itself but leaves storing to the caller's function.
 */
#include "connect/store/StoredValue.h"

#include "connect/StoredList.h"

namespace tovi::StoredValue {
namespace {

constexpr int slotCount = 64;

} // namespace

std::optional<std::string> text(const QVariant& value, bool& whole) {
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        std::string repaired = StoredList::validUtf8({bytes.constData(), std::size_t(bytes.size())});
        if (repaired.size() != std::size_t(bytes.size()) || repaired != bytes.toStdString()) whole = false;
        return repaired;
    }
    whole = false;
    return std::nullopt;
}

bool keepAside(QSettings& settings, const QString& key, const std::function<void(const QString&, const QVariant&)>& write) {
    const QVariant value = settings.value(key);
    for (int slot = 1; slot <= slotCount; ++slot) {
        QString name = key + QLatin1String(unreadableSuffix);
        if (slot > 1) name += QLatin1Char('.') + QString::number(slot);
        const QVariant kept = settings.value(name);
        // Checked before looking for a free slot, so loading the same bad value again uses up no
        // further slot.
        if (kept == value) return true;
        if (!kept.isValid()) {
            write(name, value);
            return true;
        }
    }
    return false;
}

} // namespace tovi::StoredValue
