#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/identity/CryptoHandles.h"

// The TLS of a screen-mirror connection: TLS 1.2 only, one pre-shared key under a fixed
// identity, the one cipher suite PSK-AES128-GCM-SHA256 (0x00A8), no session tickets.
namespace tovi::ToviMirrorTLS {

inline constexpr std::string_view pskIdentity = "Hutpdj Vrqa Sonafn";
inline constexpr std::string_view cipher = "PSK-AES128-GCM-SHA256";
inline constexpr std::uint16_t cipherSuite = 0x00A8;
inline constexpr std::uint16_t version = 0x0303; // lowest and highest
inline constexpr std::size_t keyBytes = 32;

// A context for either end (the connection chooses its role): a client names `pskIdentity` and
// proves `key`; a server accepts only that identity with that key. Empty when the key is not
// 32 bytes or the crypto library refuses a setting.
SSLContextHandle makeContext(ByteView key);

} // namespace tovi::ToviMirrorTLS
