#pragma once

#include <cstdint>
#include <optional>

#include "tovi/identity/NetworkError.h"

// The TLS statuses the dial and session rules key on, and how the TLS library's outcomes map onto
// them. The numbers are those the rules were written with; the names say what happened.
namespace tovi::TLSStatus {

inline constexpr std::int32_t protocolError = -9800;       // malformed or unexpected TLS data
inline constexpr std::int32_t negotiation = -9801;         // no common version, cipher or application protocol
inline constexpr std::int32_t fatalAlert = -9802;          // the peer sent an alert not listed below
inline constexpr std::int32_t closedGraceful = -9805;      // close_notify before the handshake finished
inline constexpr std::int32_t closedAbort = -9806;         // the connection was reset
inline constexpr std::int32_t badCertificate = -9808;      // we refused the peer's certificate (the pin check)
inline constexpr std::int32_t internalError = -9810;       // our own TLS machinery failed
inline constexpr std::int32_t closedNoNotify = -9816;      // the peer closed without close_notify
inline constexpr std::int32_t peerHandshakeFailure = -9824;
inline constexpr std::int32_t peerBadCertificate = -9825;  // the peer refused our certificate
inline constexpr std::int32_t peerUnsupportedCertificate = -9826;
inline constexpr std::int32_t peerCertificateRevoked = -9827;
inline constexpr std::int32_t peerCertificateExpired = -9828;
inline constexpr std::int32_t peerCertificateUnknown = -9829; // the peer refused our certificate
inline constexpr std::int32_t peerUnknownCA = -9830;
inline constexpr std::int32_t peerAccessDenied = -9831;
inline constexpr std::int32_t peerDecodeError = -9832;
inline constexpr std::int32_t peerDecryptError = -9833;
inline constexpr std::int32_t peerProtocolVersion = -9835; // the peer speaks no version we allow
inline constexpr std::int32_t peerInsufficientSecurity = -9836;
inline constexpr std::int32_t peerInternalError = -9837;
inline constexpr std::int32_t peerUserCancelled = -9838;
inline constexpr std::int32_t certificateRequired = -9863; // no client certificate (either side)

// The status of a received fatal alert (its description byte).
std::int32_t fromAlert(int alert);

// One failed TLS call: SSL_get_error's result, the last code of the error queue (0 when empty)
// and errno right after the call.
struct Failure {
    int sslError = 0;
    unsigned long lastError = 0;
    int savedErrno = 0;
};

// A reset, a close without close_notify and every TLS-level failure give a TLS error; other
// transport errors (a time-out, say) stay POSIX errors.
NetworkError classify(const Failure& failure);

} // namespace tovi::TLSStatus
