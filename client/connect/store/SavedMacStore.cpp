#include "connect/store/SavedMacStore.h"

#include <QStandardPaths>
#include <QStringList>
#include <cstdio>

#include "connect/SavedMacs.h"
#include "connect/StoredList.h"
#include "connect/store/SettingsFile.h"
#include "connect/store/StoredValue.h"

namespace tovi {

SavedMacStore& SavedMacStore::shared() {
    // The user-scope INI path, worked out without opening the file (a settings object reads it);
    // its folder is the program's own.
    static SavedMacStore store(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                   "/velnor/tovi.conf",
                               true);
    return store;
}

SavedMacStore::SavedMacStore(const QString& settingsFile, QObject* parent) : SavedMacStore(settingsFile, false, parent) {}

SavedMacStore::SavedMacStore(const QString& settingsFile, bool ownFolder, QObject* parent)
    : QObject(parent), ownFolder_(ownFolder) {
    // The first to open the file: what is not a settings file is moved aside before any read;
    // where it cannot be, the lists live in memory only. The file exists as 0600 before the first
    // write of any settings object in the program.
    if (SettingsFile::setAsideIfUnusable(settingsFile.toStdString())) {
        SettingsFile::secure(settingsFile.toStdString(), ownFolder_);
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
        const auto text = value.isValid() ? StoredValue::text(value, whole) : std::nullopt;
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
    const bool kept = StoredValue::keepAside(*settings_, QString::fromLatin1(key), [this](const QString& name, const QVariant& value) {
        write(name.toLatin1().constData(), value);
    });
    if (!kept) std::printf("saved Macs: no room left to keep the unreadable value of %s\n", key);
}

void SavedMacStore::write(const char* key, const QVariant& value) {
    bool failed = true;
    if (settings_) {
        // A file removed meanwhile is made again as private as before, not by the umask.
        SettingsFile::secure(settings_->fileName().toStdString(), ownFolder_);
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
