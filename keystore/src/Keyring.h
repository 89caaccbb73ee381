// The keyring side of the device key: one Secret Service connection for the length of one call,
// with every failure turned into its own status. Nothing outlives the object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

typedef struct _SecretService SecretService;
typedef struct _SecretItem SecretItem;

namespace tovi::keystore {

inline constexpr char keyService[] = "app.velnor.tovi.remote.controller";
inline constexpr char keyAccount[] = "p256-identity";

class Keyring {
public:
    Keyring();
    ~Keyring();
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    // Connects to the Secret Service; `forSecrets` also opens the session that secrets travel in.
    std::int32_t open(bool forSecrets);

    // Finds the device key's item: success, not found, or the failure. Several matching items (left
    // by racing writers) resolve to the oldest, so every run sees the same one.
    std::int32_t find();

    // Hands the found item's secret to `use` without copying it, unlocking the keyring when needed.
    // Returns the failure, or what `use` returns.
    template <typename Use>
    std::int32_t withSecret(Use&& use) {
        std::int32_t status = loadSecret();
        if (status != 0) return status;
        return use(secretBytes());
    }

    // Deletes the found item.
    std::int32_t remove();

    // Adds a new item to the default keyring, never replacing one.
    std::int32_t add(std::span<const std::uint8_t> secret);

private:
    std::int32_t loadSecret();
    std::span<const std::uint8_t> secretBytes() const;
    bool unlock(void* object);

    SecretService* service_ = nullptr;
    SecretItem* item_ = nullptr;
};

}  // namespace tovi::keystore
