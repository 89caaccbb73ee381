#pragma once

// Where the device key lives: the key-store plug-in over the desktop keyring, or a key file.
// The statuses are the plug-in's (ToviRemoteKeys.h); only ToviKeyStatusNotFound means that the
// store positively holds no key. A locked keyring, a missing Secret Service or a bus failure is
// an error of its own and never leads to a new key or to forgetting saved Macs.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "ToviRemoteKeys.h"
#include "tovi/identity/CryptoHandles.h"

namespace tovi {

class KeyStore {
public:
    enum class Mode { probe = ToviRemoteKeyProbe, load = ToviRemoteKeyLoad, loadOrCreate = ToviRemoteKeyLoadOrCreate };
    virtual ~KeyStore() = default;
    // Blocking; the caller serialises calls. `key` is set only on success (and never for a probe).
    virtual std::int32_t call(Mode mode, KeyHandle* key) = 0;
};

// The app's key-store plug-in; -25291 when it or its function is missing.
class PluginKeyStore final : public KeyStore {
public:
    std::int32_t call(Mode mode, KeyHandle* key) override;
};

// A 97-byte key file (04 ‖ X ‖ Y ‖ D), made with mode 0600 when missing. An unreadable file or one
// that holds no key is an error, never replaced.
class FileKeyStore final : public KeyStore {
public:
    explicit FileKeyStore(std::filesystem::path file) : file_(std::move(file)) {}
    std::int32_t call(Mode mode, KeyHandle* key) override;

private:
    std::filesystem::path file_;
};

} // namespace tovi
