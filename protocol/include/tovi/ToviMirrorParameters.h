#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "tovi/Bytes.h"

struct ssl_ctx_st;

namespace tovi {

// TLS and TCP settings of a screen-mirror connection: TLS 1.2 only, one pre-shared key under a
// fixed identity, the one cipher suite PSK-AES128-GCM-SHA256 (0x00A8), no session tickets; TCP
// without delay, an 8-second connection limit and a 12-second drop time.
struct ToviMirrorParameters {
    static constexpr std::string_view pskIdentity = "Hutpdj Vrqa Sonafn";
    static constexpr std::string_view cipher = "PSK-AES128-GCM-SHA256";
    static constexpr std::uint16_t cipherSuite = 0x00A8;
    static constexpr std::uint16_t tlsVersion = 0x0303; // lowest and highest
    static constexpr std::size_t keyBytes = 32;

    Bytes key;
    bool sessionTickets = false;
    bool noDelay = true;
    std::chrono::seconds connectionTimeout{8};
    std::chrono::seconds connectionDropTime{12};

    // An OpenSSL context with these settings for either end. The server end accepts only a
    // client that names `pskIdentity` and proves `key`. Nothing when the key is not 32 bytes or
    // OpenSSL refuses a setting.
    std::shared_ptr<ssl_ctx_st> makeContext(bool server) const;
};

} // namespace tovi
