#pragma once

// The device's TLS identity, built from the one key in the key store and cached for the life of
// the process. One lock serialises every key-store call and the cache, so concurrent first
// requests make at most one key. Failures are not cached.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "connect/KeyStore.h"
#include "tovi/identity/RemoteIdentity.h"

namespace tovi {

class DeviceIdentity {
public:
    struct IdentityError {
        std::string description;
    };

    explicit DeviceIdentity(std::shared_ptr<KeyStore> store) : store_(std::move(store)) {}

    // The process's identity over the key-store plug-in.
    static DeviceIdentity& shared();

    // The identity of an existing key; nothing on any error.
    std::optional<RemoteIdentity> existing();
    // Loads the key, or makes one when the store positively holds none.
    std::variant<RemoteIdentity, IdentityError> loadOrCreate();

    // The launch check: true only when the store answers that it holds no key (-25300). A
    // locked keyring, a missing Secret Service or a bus failure gives false: saved Macs pin
    // the old key, so they are forgotten only on positive evidence that it is gone.
    bool keyPositivelyGone();

private:
    std::optional<RemoteIdentity> existingLocked(std::int32_t* status);

    std::shared_ptr<KeyStore> store_;
    std::mutex lock_;
    std::optional<RemoteIdentity> cached_;
};

} // namespace tovi
