#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/identity/CryptoHandles.h"

// What a connection of the connection layer is made with, and what it tells of its TLS session.
// Built by RemoteTLS for sessions with a Mac; any other TLS setup (a pre-shared key, say) may fill
// TLSOptions with its own context.
namespace tovi {

struct TLSOptions {
    SSLContextHandle context; // shared by every connection made with these options
    bool server = false;
    std::string serverName;   // sent by a client as SNI; empty sends none
    // Runs once per connection on its SSL object before the handshake (PSK identities, say).
    std::function<void(SSL*)> configure;
};

struct TCPOptions {
    bool noDelay = true;
    bool keepAlive = false;
    int keepAliveIdle = 0;     // seconds
    int keepAliveInterval = 0; // seconds
    int keepAliveCount = 0;
    std::optional<std::chrono::milliseconds> dropTime;          // TCP_USER_TIMEOUT
    std::optional<std::chrono::milliseconds> connectionTimeout; // dialling only
};

enum class ServiceClass { bestEffort, interactiveVideo };
enum class IPVersion { any, v4, v6 };

struct ConnectionParameters {
    std::optional<TLSOptions> tls; // absent: plain TCP
    TCPOptions tcp;
    ServiceClass serviceClass = ServiceClass::bestEffort;
    // Peer-to-peer Wi-Fi links have no stand-in on this system; the flag is carried for callers.
    bool peerToPeer = false;
    IPVersion ipVersion = IPVersion::any;
};

// An established TLS session as read from the handshake.
struct TLSMetadata {
    std::optional<std::string> negotiatedProtocol;
    Bytes peerCertificateDER;             // the leaf only; empty when the peer showed none
    std::optional<Bytes> peerFingerprint; // SPKI fingerprint of the leaf, when it is a P-256 key
    int version = 0;                      // 0x0304 for TLS 1.3
};

} // namespace tovi
