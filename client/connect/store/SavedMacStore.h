#pragma once

// The process's one store of saved Macs, device groups and the direct-wireless list, shared by
// every window's session object. Each change is a rule applied to the current list and written at
// once, so a window never writes back a stale copy of another window's change; every window hears
// of every change through the signals. Main thread only.
//
// Stored in the settings file (INI) under "VelnorTovi.savedMacs" (text), "VelnorTovi.deviceGroups"
// (bytes) and "VelnorTovi.directWirelessMacs" (list of text). A stored value that could not be
// read whole is copied under "<key>.unreadable" (".unreadable.2", … for further distinct ones)
// before the key is first written again, so nothing once saved is ever thrown away.

#include <QObject>
#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/SavedMac.h"
#include "connect/ToviMacGroup.h"

namespace tovi {

class SavedMacStore : public QObject {
    Q_OBJECT
public:
    static constexpr char savedMacsKey[] = "VelnorTovi.savedMacs";
    static constexpr char deviceGroupsKey[] = "VelnorTovi.deviceGroups";
    static constexpr char directWirelessKey[] = "VelnorTovi.directWirelessMacs";

    // The process's store over the user's settings ($XDG_CONFIG_HOME/velnor/tovi.conf), made on
    // first use; it lives until the program ends.
    static SavedMacStore& shared();

    // A store over one INI settings file, read at once. The file is kept 0600, and a folder made
    // for it 0700.
    explicit SavedMacStore(const QString& settingsFile, QObject* parent = nullptr);
    ~SavedMacStore() override;

    const std::vector<SavedMac>& savedMacs() const { return macs_; }
    const std::vector<ToviMacGroup>& deviceGroups() const { return groups_; }
    const std::vector<std::string>& directWirelessMacs() const { return direct_; }

    using MacsRule = std::function<std::optional<std::vector<SavedMac>>(const std::vector<SavedMac>&)>;
    using GroupsRule = std::function<std::optional<std::vector<ToviMacGroup>>(const std::vector<ToviMacGroup>&)>;

    // Applies `rule` to the current list and stores its result. False when the rule gives nothing,
    // gives the same list, or gives a list that cannot be encoded (then nothing changes and the
    // stored value stays as it was).
    bool updateSavedMacs(const MacsRule& rule);
    bool updateDeviceGroups(const GroupsRule& rule);
    bool setDirectWirelessMacs(std::vector<std::string> names);

    // The settings file could not be written the last time (the change holds in memory); cleared by
    // the next good write.
    bool storeFailed() const { return storeFailed_; }

signals:
    void savedMacsChanged();
    void deviceGroupsChanged();
    void directWirelessMacsChanged();
    void storeFailedChanged();

private:
    SavedMacStore(const QString& settingsFile, bool ownFolder, QObject* parent = nullptr);
    void load();
    void keepAside(const char* key);
    void write(const char* key, const QVariant& value);

    std::unique_ptr<QSettings> settings_;
    std::vector<SavedMac> macs_;
    std::vector<ToviMacGroup> groups_;
    std::vector<std::string> direct_;
    bool storeFailed_ = false;
    bool ownFolder_ = false;
};

} // namespace tovi
