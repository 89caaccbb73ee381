#pragma once

#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/identity/CryptoHandles.h"
#include "tovi/core/SecureRandom.h"

namespace tovi {

// Certificate and private key joined for the TLS layer.
struct TLSIdentity {
    KeyHandle privateKey;
    CertificateHandle certificate;
};

// A P-256 identity: the key, its freshly made self-signed certificate and its fingerprint. Two
// identities of one key have different certificates and the same fingerprint.
class RemoteIdentity {
public:
    static std::optional<RemoteIdentity> make(const KeyHandle& privateKey,
                                              const RandomSource& random = secureRandom);

    // The first 6 characters of the fingerprint's MacID.
    static std::string shortName(ByteView fingerprint);

    const KeyHandle& privateKey() const { return tls_.privateKey; }
    const CertificateHandle& certificate() const { return tls_.certificate; }
    const Bytes& certificateDER() const { return certificateDER_; }
    const Bytes& fingerprint() const { return fingerprint_; }
    const TLSIdentity& tls() const { return tls_; }

private:
    RemoteIdentity() = default;
    Bytes certificateDER_;
    Bytes fingerprint_;
    TLSIdentity tls_;
};

} // namespace tovi
