#pragma once

// Fixed keys and a predictable random source, so fingerprints, MacIDs, certificates and links come
// out the same in every run. Shared by the identity, TLS and pairing tests and the fuzz seeds.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/core/SecureRandom.h"

namespace tovi::fixtures {

// 04 || X || Y || d of two P-256 keys.
inline constexpr std::string_view deviceKeyHex =
    "0465924562c498453a04bca794945c56b86a54a27cd68d58e87f74b8a79c68693ceb3308d2dbd8657329d62858d537ffbf05ed1c7ca6e06509"
    "9cc682888f502fc8579a97dccdfa2b942a7ef8d79b9b3d13b31e148dfae8c0b84abec3264cb2a11d";
inline constexpr std::string_view macKeyHex =
    "04fb08fe38b636f1029aa53ba65dfdd821cc4d79f8fe2df60084aa8afff7ec91a779a6f7490ff7d6369cb3b998d4a8f878fbacca67641f027f"
    "cc15da79d8288ddf3d65446c0d144171efcc0a3128a0ad1dde46ec7cd328030c7119969fdb7bfdb3";
// SHA-256 of the device key's SubjectPublicKeyInfo, as the command-line tools compute it.
inline constexpr std::string_view deviceFingerprintHex = "8599aa7180384133f3dbaae1cde9c19deae76b29782e956a09a5a747bc1fc098";
inline constexpr std::string_view deviceMacID = "GPCTMWC0710K7WYV";

inline Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return out;
}

inline KeyHandle deviceKey() { return *RemoteKey::importPrivate(fromHex(deviceKeyHex)); }
inline KeyHandle macKey() { return *RemoteKey::importPrivate(fromHex(macKeyHex)); }

// Counts up from `seed`: byte i of the stream is seed + i.
inline RandomSource countingRandom(std::uint8_t seed = 0) {
    auto next = std::make_shared<std::uint8_t>(seed);
    return [next](std::span<std::uint8_t> out) {
        for (auto& byte : out) byte = (*next)++;
        return true;
    };
}

inline RandomSource failingRandom() {
    return [](std::span<std::uint8_t>) { return false; };
}

inline RemoteIdentity identityOf(const KeyHandle& key) { return *RemoteIdentity::make(key); }

} // namespace tovi::fixtures
