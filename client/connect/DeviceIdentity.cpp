#include "connect/DeviceIdentity.h"

namespace tovi {
namespace {

// The key lives in the desktop's keyring (Secret Service); the text names it, with its status.
std::string keychainText(std::int32_t status) { return "desktop keyring (" + std::to_string(status) + ")"; }

} // namespace

DeviceIdentity& DeviceIdentity::shared() {
    static DeviceIdentity identity(std::make_shared<PluginKeyStore>());
    return identity;
}

std::optional<RemoteIdentity> DeviceIdentity::existingLocked(std::int32_t* status) {
    if (cached_) return cached_;
    KeyHandle key;
    *status = store_->call(KeyStore::Mode::load, &key);
    if (*status != ToviKeyStatusSuccess || !key) return std::nullopt;
    cached_ = RemoteIdentity::make(key);
    return cached_;
}

std::optional<RemoteIdentity> DeviceIdentity::existing() {
    std::lock_guard guard(lock_);
    std::int32_t status = 0;
    return existingLocked(&status);
}

std::variant<RemoteIdentity, DeviceIdentity::IdentityError> DeviceIdentity::loadOrCreate() {
    std::lock_guard guard(lock_);
    std::int32_t status = 0;
    if (auto identity = existingLocked(&status)) return *identity;
    // Only a store that holds no key gets a new one; every other failure is reported as it is.
    if (status != ToviKeyStatusNotFound && status != ToviKeyStatusSuccess) return IdentityError{keychainText(status)};
    KeyHandle key;
    status = store_->call(KeyStore::Mode::loadOrCreate, &key);
    if (status != ToviKeyStatusSuccess || !key) return IdentityError{keychainText(status)};
    cached_ = RemoteIdentity::make(key);
    if (!cached_) return IdentityError{"the new key couldn\u2019t make a certificate"};
    return *cached_;
}

bool DeviceIdentity::keyPositivelyGone() {
    std::lock_guard guard(lock_);
    return store_->call(KeyStore::Mode::probe, nullptr) == ToviKeyStatusNotFound;
}

} // namespace tovi
