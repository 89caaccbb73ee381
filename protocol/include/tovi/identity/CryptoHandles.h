#pragma once

#include <memory>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

// Owning handles of the crypto library's objects; copies share the object.
namespace tovi {

using KeyHandle = std::shared_ptr<EVP_PKEY>;
using CertificateHandle = std::shared_ptr<X509>;
using SSLContextHandle = std::shared_ptr<SSL_CTX>;

// Take ownership of one reference; a null pointer gives an empty handle.
inline KeyHandle adoptKey(EVP_PKEY* key) { return key ? KeyHandle(key, EVP_PKEY_free) : KeyHandle(); }
inline CertificateHandle adoptCertificate(X509* certificate) {
    return certificate ? CertificateHandle(certificate, X509_free) : CertificateHandle();
}
inline SSLContextHandle adoptSSLContext(SSL_CTX* context) {
    return context ? SSLContextHandle(context, SSL_CTX_free) : SSLContextHandle();
}

} // namespace tovi
