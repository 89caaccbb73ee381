#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/identity/ConnectionParameters.h"
#include "tovi/identity/NetworkError.h"
#include "tovi/identity/RemoteIdentity.h"

// How every connection between a device and a Mac is secured: TLS 1.3 only, both sides show their
// self-signed identity, no tickets or resumption, one application protocol per purpose, and trust
// decided only by the caller's check of the peer's key fingerprint — no chain, date or name is
// ever evaluated.
//
// The check runs inside the handshake on the connection layer's network thread, so it must be
// quick, must not block and must be safe to call from that thread; a caller that needs its own
// queue (to report a refusal, say) posts there from the check.
namespace tovi::RemoteTLS {

inline constexpr std::string_view sessionALPN = "orrel/1";
inline constexpr std::string_view pairingALPN = "orrel-pair/1";
inline constexpr std::string_view filesALPN = "velnor-files/1";
inline constexpr std::array<std::string_view, 3> serverALPNs{sessionALPN, pairingALPN, filesALPN};
inline constexpr std::string_view serverName = "orrel";
inline constexpr std::chrono::seconds dialTimeout{10};

struct Role {
    bool isServer = false;
    std::string alpn; // the one protocol a client asks for

    static Role client(std::string_view alpn) { return {false, std::string(alpn)}; }
    static Role server() { return {true, {}}; }
};

// The peer's fingerprint, absent when it showed no usable P-256 certificate.
using Verify = std::function<bool(const std::optional<Bytes>& fingerprint)>;
// The same with the negotiated application protocol (host side).
using VerifyWithProtocol =
    std::function<bool(const std::optional<Bytes>& fingerprint, const std::optional<std::string>& protocol)>;

// Device side. Absent only when the identity cannot be loaded into the TLS library.
std::optional<TLSOptions> options(const TLSIdentity& identity, const Role& role, Verify verify);
// Host side. A server refuses a client that offers none of serverALPNs (or no protocol at all)
// with the no_application_protocol alert; a refused check sends bad_certificate.
std::optional<TLSOptions> hostOptions(const TLSIdentity& identity, const Role& role, VerifyWithProtocol verify);

// No delay; keep-alive after 5 s idle, every 2 s, 3 probes; dropped after 15 s unacknowledged;
// when dialling, a 10 s connection time-out.
TCPOptions tcpOptions(bool dialing);
// Interactive video, peer-to-peer off.
ConnectionParameters parameters(TLSOptions tls, bool dialing);
// Host side.
ConnectionParameters parameters(TLSOptions tls, TCPOptions tcp, bool peerToPeer);

// From a connection's TLS metadata (absent before the handshake or without TLS).
std::optional<std::string> negotiatedALPN(const std::optional<TLSMetadata>& metadata);
std::optional<Bytes> peerFingerprint(const std::optional<TLSMetadata>& metadata);

// The TLS status of a TLS error; absent for POSIX and DNS errors.
std::optional<std::int32_t> status(const NetworkError& error);

// For the connection layer: what an SSL object's finished handshake tells.
TLSMetadata metadata(const SSL* ssl);

} // namespace tovi::RemoteTLS
