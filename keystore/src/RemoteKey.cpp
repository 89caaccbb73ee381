// ToviRemoteKey: probe, load, load-or-create or delete the device key in the user's keyring.
#include "Export.h"
#include "KeyBytes.h"
#include "Keyring.h"
#include "ToviRemoteKeys.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::int32_t createKey(tovi::keystore::Keyring& keyring, EVP_PKEY** out) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(tovi::keystore::generateKey());
    auto bytes = key ? tovi::keystore::exportKey(key.get()) : std::nullopt;
    if (!bytes) return ToviKeyStatusInternal;
    const std::int32_t status = keyring.add(*bytes);
    tovi::keystore::wipe(*bytes);
    // Handed out only once it is stored: a key the keyring lost would be pinned by Macs in vain.
    if (status == ToviKeyStatusSuccess) *out = key.release();
    return status;
}

}  // namespace

TOVI_EXPORT int32_t ToviRemoteKey(int32_t mode, EVP_PKEY** out) {
    tovi::keystore::Keyring keyring;
    // Without an out pointer no secret is read, so a probe needs no secret session and no unlocking.
    std::int32_t status = keyring.open(out != nullptr);
    if (status != ToviKeyStatusSuccess) return status;
    status = keyring.find();

    if (status == ToviKeyStatusSuccess && mode == ToviRemoteKeyDelete) return keyring.remove();
    if (status == ToviKeyStatusSuccess && out != nullptr) {
        return keyring.withSecret([out](std::span<const std::uint8_t> bytes) {
            // An item that is not a key is reported and left exactly as it is.
            *out = tovi::keystore::importKey(bytes);
            return *out != nullptr ? ToviKeyStatusSuccess : ToviKeyStatusDecode;
        });
    }
    if (status == ToviKeyStatusNotFound && mode == ToviRemoteKeyLoadOrCreate && out != nullptr) {
        return createKey(keyring, out);
    }
    return status;
}
