/*
 * Checks how an outcome of the OpenSSL library is turned into one of the error numbers the program
 * uses. A Failure holds the SSL_get_error result, a packed error-queue entry and errno, and
 * classify weighs the three together to give a NetworkError. Most outcomes become TLS errors, but
 * a time-out remains a POSIX error. RemoteTLS::status then gets the number back out, for TLS
 * errors only.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "tovi/identity/RemoteTLS.h"
#include "tovi/identity/TLSStatus.h"

using namespace tovi;

TEST(TLSStatus, NumbersTheRulesKeyOn) {
    // Written as literals because most cases below use the constant's name and would not notice a
    // changed number.
    EXPECT_EQ(TLSStatus::badCertificate, -9808);
    EXPECT_EQ(TLSStatus::peerBadCertificate, -9825);
    EXPECT_EQ(TLSStatus::peerCertificateUnknown, -9829);
    EXPECT_EQ(TLSStatus::closedNoNotify, -9816);
    EXPECT_EQ(TLSStatus::closedAbort, -9806);
}

TEST(TLSStatus, ClassifiesLibraryOutcomes) {
    // Builds the packed value OpenSSL queues for an error of its SSL library; the function part
    // stays 0.
    const auto ssl = [](int reason) { return ERR_PACK(ERR_LIB_SSL, 0, reason); };
    // A certificate we refuse (-9808) and an alert saying the peer refused ours (-9825) must stay
    // distinct. Received alerts are reasons counted from SSL_AD_REASON_OFFSET, and one without its
    // own entry becomes fatalAlert. An end of file may come as an SSL reason or as a system error
    // with nothing queued and errno 0; both give -9816. A reset is recognised in errno as well as
    // in the error queue.
    const struct {
        const char* what;
        TLSStatus::Failure failure;
        NetworkError expected;
    } cases[] = {
        {"our check refused the peer", {SSL_ERROR_SSL, ssl(SSL_R_CERTIFICATE_VERIFY_FAILED), 0}, NetworkError::tls(-9808)},
        {"bad_certificate received", {SSL_ERROR_SSL, ssl(SSL_R_SSLV3_ALERT_BAD_CERTIFICATE), 0}, NetworkError::tls(-9825)},
        {"certificate_unknown received", {SSL_ERROR_SSL, ssl(SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN), 0}, NetworkError::tls(-9829)},
        {"certificate_required received", {SSL_ERROR_SSL, ssl(SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED), 0},
         NetworkError::tls(TLSStatus::certificateRequired)},
        {"protocol_version received", {SSL_ERROR_SSL, ssl(SSL_R_TLSV1_ALERT_PROTOCOL_VERSION), 0},
         NetworkError::tls(TLSStatus::peerProtocolVersion)},
        {"no_application_protocol received", {SSL_ERROR_SSL, ssl(SSL_R_TLSV1_ALERT_NO_APPLICATION_PROTOCOL), 0},
         NetworkError::tls(TLSStatus::negotiation)},
        {"unlisted alert", {SSL_ERROR_SSL, ssl(SSL_AD_REASON_OFFSET + 86), 0}, NetworkError::tls(TLSStatus::fatalAlert)},
        {"no client certificate", {SSL_ERROR_SSL, ssl(SSL_R_PEER_DID_NOT_RETURN_A_CERTIFICATE), 0},
         NetworkError::tls(TLSStatus::certificateRequired)},
        {"no common version", {SSL_ERROR_SSL, ssl(SSL_R_UNSUPPORTED_PROTOCOL), 0}, NetworkError::tls(TLSStatus::negotiation)},
        {"eof, library form", {SSL_ERROR_SSL, ssl(SSL_R_UNEXPECTED_EOF_WHILE_READING), 0}, NetworkError::tls(-9816)},
        {"eof, bare", {SSL_ERROR_SYSCALL, 0, 0}, NetworkError::tls(-9816)},
        {"reset", {SSL_ERROR_SYSCALL, 0, ECONNRESET}, NetworkError::tls(-9806)},
        {"broken pipe", {SSL_ERROR_SYSCALL, 0, EPIPE}, NetworkError::tls(-9806)},
        {"reset in the error queue", {SSL_ERROR_SYSCALL, ERR_PACK(ERR_LIB_SYS, 0, ECONNRESET), 0}, NetworkError::tls(-9806)},
        {"time-out stays POSIX", {SSL_ERROR_SYSCALL, 0, ETIMEDOUT}, NetworkError::posix(ETIMEDOUT)},
        {"close_notify in handshake", {SSL_ERROR_ZERO_RETURN, 0, 0}, NetworkError::tls(TLSStatus::closedGraceful)},
        {"malformed record", {SSL_ERROR_SSL, ssl(SSL_R_RECORD_LENGTH_MISMATCH), 0}, NetworkError::tls(TLSStatus::protocolError)},
        {"other library", {SSL_ERROR_SSL, ERR_PACK(ERR_LIB_EVP, 0, 1), 0}, NetworkError::tls(TLSStatus::internalError)},
    };
    for (const auto& c : cases) EXPECT_EQ(TLSStatus::classify(c.failure), c.expected) << c.what;
}

TEST(TLSStatus, StatusOfOnlyTLSErrors) {
    EXPECT_EQ(RemoteTLS::status(NetworkError::tls(-9825)), -9825);
    // POSIX and DNS errors give no status, so their numbers can't be mistaken for TLS ones.
    EXPECT_FALSE(RemoteTLS::status(NetworkError::posix(ECONNREFUSED)));
    EXPECT_FALSE(RemoteTLS::status(NetworkError::dns(DNSStatus::noSuchRecord)));
}
