/*
 * Translates OpenSSL failures into the program's own network errors. classify() looks at the
 * SSL_get_error result first, then at the library that raised the queued error, and sends the
 * reason to fromErrno() or fromReason(). Alerts received from the peer map mostly to peer-specific
 * codes, so a refusal by the other side can be told from a local one.
 */
#include "tovi/identity/TLSStatus.h"

#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace tovi::TLSStatus {

std::int32_t fromAlert(int alert) {
    switch (alert) {
    case SSL_AD_HANDSHAKE_FAILURE: return peerHandshakeFailure;
    case SSL_AD_BAD_CERTIFICATE: return peerBadCertificate;
    case SSL_AD_UNSUPPORTED_CERTIFICATE: return peerUnsupportedCertificate;
    case SSL_AD_CERTIFICATE_REVOKED: return peerCertificateRevoked;
    case SSL_AD_CERTIFICATE_EXPIRED: return peerCertificateExpired;
    case SSL_AD_CERTIFICATE_UNKNOWN: return peerCertificateUnknown;
    case SSL_AD_UNKNOWN_CA: return peerUnknownCA;
    case SSL_AD_ACCESS_DENIED: return peerAccessDenied;
    case SSL_AD_DECODE_ERROR: return peerDecodeError;
    case SSL_AD_DECRYPT_ERROR: return peerDecryptError;
    case SSL_AD_PROTOCOL_VERSION: return peerProtocolVersion;
    case SSL_AD_INSUFFICIENT_SECURITY: return peerInsufficientSecurity;
    case SSL_AD_INTERNAL_ERROR: return peerInternalError;
    case SSL_AD_USER_CANCELLED: return peerUserCancelled;
    case SSL_AD_CERTIFICATE_REQUIRED: return certificateRequired;
    case SSL_AD_NO_APPLICATION_PROTOCOL: return negotiation;
    // Alerts without a code of their own still count as fatal.
    default: return fatalAlert;
    }
}

namespace {

std::int32_t fromReason(int reason) {
    // OpenSSL reports a received alert as this offset plus the alert number, so offset + 42 is the
    // peer's bad_certificate and becomes peerBadCertificate.
    if (reason >= SSL_AD_REASON_OFFSET && reason < SSL_AD_REASON_OFFSET + 256) {
        return fromAlert(reason - SSL_AD_REASON_OFFSET);
    }
    switch (reason) {
    // This side rejected the peer's certificate, for instance in the verify callback; the peer's
    // own refusal takes the alert branch above.
    case SSL_R_CERTIFICATE_VERIFY_FAILED: return badCertificate;
    case SSL_R_UNEXPECTED_EOF_WHILE_READING: return closedNoNotify;
    case SSL_R_PEER_DID_NOT_RETURN_A_CERTIFICATE: return certificateRequired;
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_NO_APPLICATION_PROTOCOL:
    case SSL_R_WRONG_SSL_VERSION:
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_VERSION_TOO_LOW: return negotiation;
    default: return protocolError;
    }
}

NetworkError fromErrno(int error) {
    // No errno means the stream ended without a TLS close notification.
    if (error == 0) return NetworkError::tls(TLSStatus::closedNoNotify);
    if (error == ECONNRESET || error == EPIPE) return NetworkError::tls(TLSStatus::closedAbort);
    return NetworkError::posix(error);
}

} // namespace

NetworkError classify(const Failure& failure) {
    const unsigned long code = failure.lastError;
    switch (failure.sslError) {
    case SSL_ERROR_ZERO_RETURN: return NetworkError::tls(closedGraceful);
    case SSL_ERROR_SYSCALL:
    case SSL_ERROR_SSL:
        // With an empty error queue, a syscall failure is explained by the saved errno, while an
        // SSL failure has no further detail.
        if (code == 0) {
            return failure.sslError == SSL_ERROR_SYSCALL ? fromErrno(failure.savedErrno) : NetworkError::tls(protocolError);
        }
        // For system errors the reason field holds the errno value itself.
        if (ERR_GET_LIB(code) == ERR_LIB_SYS) return fromErrno(ERR_GET_REASON(code));
        if (ERR_GET_LIB(code) != ERR_LIB_SSL) return NetworkError::tls(internalError);
        return NetworkError::tls(fromReason(ERR_GET_REASON(code)));
    // Results such as SSL_ERROR_WANT_READ also land here, so only real failures should be passed
    // in.
    default: return NetworkError::tls(internalError);
    }
}

} // namespace tovi::TLSStatus
