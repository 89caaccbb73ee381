// Bytes as the settings file (INI): the file is the person's, but anything may have written it.
// The saved-Mac store, the shortcut store and the preferences all read it; what the stores then
// write reads back the same from a fresh store, and reading a preference changes nothing.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <QCoreApplication>
#include <QSettings>

#include "ToviShortcutStore.h"
#include "connect/store/SavedMacStore.h"
#include "session/PreferenceStore.h"
#include "testing/ScratchFolder.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

QString settingsFile() {
    static int argc = 1;
    static char name[] = "fuzz_SettingsStore";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static const tovi::testing::ScratchFolder scratch("tovi-fuzz-settings");
    return QString::fromStdString((scratch.path / "tovi.conf").string());
}

std::map<QString, QVariant> everything(const QString& file) {
    QSettings settings(file, QSettings::IniFormat);
    std::map<QString, QVariant> values;
    for (const auto& key : settings.allKeys()) values[key] = settings.value(key);
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const QString file = settingsFile();
    {
        std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    {
        SavedMacStore macs(file);
        auto direct = macs.directWirelessMacs();
        direct.push_back("Studio = [Mac]; \"1\"");
        macs.setDirectWirelessMacs(direct);
        macs.updateSavedMacs([](const std::vector<SavedMac>& list) -> std::optional<std::vector<SavedMac>> {
            if (list.empty()) return std::nullopt;
            return std::vector<SavedMac>(list.begin() + 1, list.end());
        });
        if (!macs.storeFailed()) {
            const SavedMacStore again(file);
            check(again.savedMacs() == macs.savedMacs());
            check(again.deviceGroups() == macs.deviceGroups());
            check(again.directWirelessMacs() == macs.directWirelessMacs());
        }
    }
    {
        ToviShortcutStore shortcuts(file);
        shortcuts.add("Mission Control", 0x52, {});
        if (!shortcuts.storeFailed()) {
            const ToviShortcutStore again(file);
            check(again.customShortcuts() == shortcuts.customShortcuts());
        }
    }
    {
        // Reading a preference changes nothing in the file.
        const auto before = everything(file);
        const auto preferences = PreferenceStore::file(file.toStdString());
        (void)preferences->get("VelnorTovi.windowOrder.Studio");
        check(everything(file) == before);
    }
    std::error_code ignored;
    std::filesystem::remove(file.toStdString(), ignored);
    return 0;
}
