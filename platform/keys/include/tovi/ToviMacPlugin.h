// The app's way to the key-store plug-in ToviRemoteKeys: loaded with dlopen, its functions bound by
// name. A missing plug-in or function turns the feature that needs it off; nothing fails harder.
#pragma once

#include "ToviRemoteKeys.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace tovi {

class ToviMacPlugin {
public:
    static constexpr char fileName[] = "ToviRemoteKeys.so";

    // The app's plug-in folder for a program file: the build tree's folder while the program runs from
    // the build tree, else <prefix>/lib/velnor-tovi-remote/plugins for a program in <prefix>/bin.
    static std::filesystem::path folderFor(const std::filesystem::path& program);
    // The same for this process's program.
    static std::filesystem::path folder();

    // The app's plug-in, loaded once, lazily, and kept for the life of the process (a plug-in installed
    // later is not noticed); nullptr when it is absent or does not load.
    static const ToviMacPlugin* bundle();

    // Loads one plug-in file; nullptr when that fails. Unloaded when the object goes.
    static std::unique_ptr<ToviMacPlugin> open(const std::filesystem::path& file);

    ~ToviMacPlugin();
    ToviMacPlugin(const ToviMacPlugin&) = delete;
    ToviMacPlugin& operator=(const ToviMacPlugin&) = delete;

    // The exported symbol of that name, or nullptr. Each call looks it up again.
    void* function(const char* name) const;
    ToviRemoteKeyFunction remoteKey() const;
    ToviBindShortcutFunction bindShortcut() const;
    ToviObserveSecondaryPointerFunction observeSecondaryPointer() const;

    // The app plug-in's ToviRemoteKey, looked up once; nullptr when the plug-in or the function is missing.
    static ToviRemoteKeyFunction keyFunction();

    // Calls `key`, or answers ToviKeyStatusNotAvailable (-25291) when there is no function.
    static std::int32_t callKey(ToviRemoteKeyFunction key, std::int32_t mode, EVP_PKEY** out);

private:
    explicit ToviMacPlugin(void* handle) : handle_(handle) {}
    void* handle_;
};

// Owns a monitor made by ToviObserveSecondaryPointer: dropping it ends the observation.
struct SecondaryMonitorRelease {
    void operator()(ToviSecondaryMonitor* monitor) const {
        if (monitor != nullptr) monitor->release(monitor);
    }
};
using SecondaryMonitor = std::unique_ptr<ToviSecondaryMonitor, SecondaryMonitorRelease>;

}  // namespace tovi
