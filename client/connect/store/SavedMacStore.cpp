#include "connect/store/SavedMacStore.h"

#include <QStandardPaths>
#include <QStringList>
#include <cstdio>

#include "connect/SavedMacs.h"
#include "connect/StoredList.h"
#include "connect/store/SettingsFile.h"

namespace tovi {
namespace {

constexpr int unreadableSlots = 64;

// The stored text of a value: text as it is, bytes with ill-formed UTF-8 replaced (`whole` false
// then); nothing for any other type.
std::optional<std::string> textOf(const QVariant& value, bool& whole) {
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

} // namespace

SavedMacStore& SavedMacStore::shared() {
    // The user-scope INI path, worked out without opening the file (a settings object reads it).
    static SavedMacStore store(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                               "/velnor/tovi.conf");
    return store;
}

SavedMacStore::SavedMacStore(const QString& settingsFile, QObject* parent) : QObject(parent) {
    // The first to open the file: what is not a settings file is moved aside before any read;
    // where it cannot be, the lists live in memory only.
    if (SettingsFile::setAsideIfUnusable(settingsFile.toStdString())) {
        settings_ = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
        load();
    } else {
        storeFailed_ = true;
    }
}

SavedMacStore::~SavedMacStore() = default;

void SavedMacStore::load() {
    // Reads one stored list; a value not read whole is kept aside before anything replaces it.
    const auto loadList = [this](const char* key, auto read) {
        const auto value = settings_->value(key);
        bool whole = true;
        const auto text = value.isValid() ? textOf(value, whole) : std::nullopt;
        auto decoded = text ? read(*text) : decltype(read(std::string())){};
        if (value.isValid() && (!whole || !decoded.whole)) keepAside(key);
        return decoded;
    };
    macs_ = loadList(savedMacsKey, [](const std::string& text) { return SavedMacs::read(text); }).macs;
    groups_ = loadList(deviceGroupsKey, [](const std::string& text) { return ToviMacGroups::read(text); }).groups;
    if (const auto value = settings_->value(directWirelessKey); value.isValid()) {
        // The settings file gives a list of one as plain text.
        if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QString) {
            for (const auto& name : value.toStringList()) direct_.push_back(name.toStdString());
        } else {
            keepAside(directWirelessKey);
        }
    }
}

void SavedMacStore::keepAside(const char* key) {
    if (!settings_) return;
    const QVariant value = settings_->value(key);
    for (int slot = 1; slot <= unreadableSlots; ++slot) {
        QString name = QString::fromLatin1(key) + QLatin1String(unreadableSuffix);
        if (slot > 1) name += QLatin1Char('.') + QString::number(slot);
        const QVariant kept = settings_->value(name);
        if (kept == value) return;
        if (!kept.isValid()) {
            write(name.toLatin1().constData(), value);
            return;
        }
    }
    std::printf("saved Macs: no room left to keep the unreadable value of %s\n", key);
}

void SavedMacStore::write(const char* key, const QVariant& value) {
    bool failed = true;
    if (settings_) {
        settings_->setValue(QString::fromLatin1(key), value);
        settings_->sync();
        failed = settings_->status() != QSettings::NoError;
        if (failed) std::printf("saved Macs: the settings file %s could not be written\n", qPrintable(settings_->fileName()));
    }
    if (failed != storeFailed_) {
        storeFailed_ = failed;
        emit storeFailedChanged();
    }
}

bool SavedMacStore::updateSavedMacs(const MacsRule& rule) {
    auto next = rule(macs_);
    if (!next || *next == macs_) return false;
    const auto text = SavedMacs::encode(*next);
    if (!text) {
        std::printf("saved Macs: a record cannot be stored; the list stays as it was\n");
        return false;
    }
    write(savedMacsKey, QString::fromStdString(*text));
    macs_ = std::move(*next);
    emit savedMacsChanged();
    return true;
}

bool SavedMacStore::forgetAllForLostKey() {
    if (macs_.empty()) return false;
    keepAside(savedMacsKey);
    return updateSavedMacs([](const std::vector<SavedMac>&) { return std::vector<SavedMac>{}; });
}

bool SavedMacStore::updateDeviceGroups(const GroupsRule& rule) {
    auto next = rule(groups_);
    if (!next || *next == groups_) return false;
    const auto text = ToviMacGroups::encode(*next);
    if (!text) return false;
    write(deviceGroupsKey, QByteArray::fromStdString(*text));
    groups_ = std::move(*next);
    emit deviceGroupsChanged();
    return true;
}

bool SavedMacStore::setDirectWirelessMacs(std::vector<std::string> names) {
    if (names == direct_) return false;
    QStringList list;
    for (const auto& name : names) list.push_back(QString::fromStdString(name));
    write(directWirelessKey, list);
    direct_ = std::move(names);
    emit directWirelessMacsChanged();
    return true;
}

} // namespace tovi
