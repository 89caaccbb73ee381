/*
 * Builds a TLS identity from a private key: a self-signed certificate, its fingerprint and the
 * handles TLS needs. The fresh certificate is parsed back and must carry the same key fingerprint
 * before the identity is returned.
 */
#include "tovi/identity/RemoteIdentity.h"

#include "tovi/identity/MacID.h"
#include "tovi/identity/SPKI.h"
#include "tovi/identity/SelfSignedCertificate.h"

namespace tovi {

std::optional<RemoteIdentity> RemoteIdentity::make(const KeyHandle& privateKey, const RandomSource& random) {
    const auto fingerprint = SPKI::fingerprint(privateKey);
    if (!fingerprint) return std::nullopt;
    auto der = SelfSignedCertificate::make(privateKey, random);
    if (!der) return std::nullopt;
    const unsigned char* cursor = der->data();
    CertificateHandle certificate = adoptCertificate(d2i_X509(nullptr, &cursor, static_cast<long>(der->size())));
    // d2i_X509 moves the cursor past what it read, so this also refuses trailing bytes.
    if (!certificate || cursor != der->data() + der->size()) return std::nullopt;
    if (SPKI::fingerprint(certificate.get()) != fingerprint) return std::nullopt;
    RemoteIdentity identity;
    identity.certificateDER_ = std::move(*der);
    identity.fingerprint_ = *fingerprint;
    identity.tls_ = {privateKey, certificate};
    return identity;
}

// A fingerprint under 10 bytes gives an empty name.
std::string RemoteIdentity::shortName(ByteView fingerprint) { return MacID::make(fingerprint).substr(0, 6); }

} // namespace tovi
