#pragma once

// A device key store that keeps one fresh key in memory: the session's identity in tests and
// benchmarks, with no keyring.

#include "connect/KeyStore.h"
#include "tovi/identity/RemoteKey.h"

namespace tovi::testing {

class MemoryKeyStore final : public KeyStore {
public:
    KeyHandle key = *RemoteKey::generate();
    std::int32_t call(Mode mode, KeyHandle* out) override {
        if (mode != Mode::probe && out) *out = key;
        return ToviKeyStatusSuccess;
    }
};

} // namespace tovi::testing
