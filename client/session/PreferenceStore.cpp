/*
 * Keeps preferences as text in an INI file through QSettings, converting between UTF-8 strings and
 * QString on the way.
 */
#include "session/PreferenceStore.h"

#include <QSettings>

namespace tovi {

namespace {

class FilePreferences final : public PreferenceStore {
public:
    explicit FilePreferences(const std::string& path)
        : settings_(path.empty() ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "velnor", "tovi")
                                 : std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}
    std::optional<std::string> get(const std::string& key) const override {
        const auto value = settings_->value(QString::fromStdString(key));
        // QSettings answers an absent key with an invalid QVariant, which becomes nullopt so that
        // it differs from a stored empty text.
        if (!value.isValid()) return std::nullopt;
        return value.toString().toStdString();
    }
    void set(const std::string& key, const std::string& value) override {
        settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
        // Writes the change out now instead of leaving it to a later pass of the event loop.
        settings_->sync();
    }
    void remove(const std::string& key) override {
        settings_->remove(QString::fromStdString(key));
        settings_->sync();
    }

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace

std::shared_ptr<PreferenceStore> PreferenceStore::file(const std::string& path) {
    return std::make_shared<FilePreferences>(path);
}

} // namespace tovi
