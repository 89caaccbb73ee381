/*
 * Builds a TLS context that carries one pre-shared key and can serve either end of a connection.
 * makeContext() stores a copy of the key in the context, and during a handshake OpenSSL calls
 * serverKey() or clientKey(), which fetch it through keyOf().
 */
#include "tovi/mirror/ToviMirrorTLS.h"

#include <cstring>
#include <string>

#include <openssl/crypto.h>

namespace tovi::ToviMirrorTLS {

namespace {

// The key lives with the context (in its ex-data slot), is wiped and goes with it.
int keySlot() {
    // The index is registered once for the process and shared by all contexts made here. The free
    // function may be called for a context whose slot was never filled, hence its null test.
    static const int slot = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void*, void* stored, CRYPTO_EX_DATA*, int, long, void*) {
            auto* key = static_cast<Bytes*>(stored);
            if (key) OPENSSL_cleanse(key->data(), key->size());
            delete key;
        });
    return slot;
}

const Bytes* keyOf(SSL* ssl) { return static_cast<const Bytes*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), keySlot())); }

unsigned int serverKey(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxLength) {
    const Bytes* key = keyOf(ssl);
    // A return of 0 tells OpenSSL that there is no key for this peer.
    if (!key || !identity || std::string_view(identity) != pskIdentity || key->size() > maxLength) return 0;
    std::memcpy(psk, key->data(), key->size());
    return static_cast<unsigned int>(key->size());
}

unsigned int clientKey(SSL* ssl, const char*, char* identity, unsigned int maxIdentity, unsigned char* psk,
                       unsigned int maxLength) {
    const Bytes* key = keyOf(ssl);
    // The extra byte is for the terminating zero written below.
    if (!key || key->size() > maxLength || pskIdentity.size() + 1 > maxIdentity) return 0;
    std::memcpy(identity, pskIdentity.data(), pskIdentity.size());
    identity[pskIdentity.size()] = '\0';
    std::memcpy(psk, key->data(), key->size());
    return static_cast<unsigned int>(key->size());
}

} // namespace

SSLContextHandle makeContext(ByteView key) {
    if (key.size() != keyBytes) return {};
    auto context = adoptSSLContext(SSL_CTX_new(TLS_method()));
    if (!context) return {};
    SSL_CTX* ctx = context.get();
    // An equal minimum and maximum allow exactly one protocol version.
    if (SSL_CTX_set_min_proto_version(ctx, version) != 1 || SSL_CTX_set_max_proto_version(ctx, version) != 1)
        return {};
    if (SSL_CTX_set_cipher_list(ctx, std::string(cipher).c_str()) != 1) return {};
    // Without tickets or a session cache, no connection resumes an earlier one.
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    auto* stored = new Bytes(key.begin(), key.end());
    // The context owns the copy only once this succeeds; until then it must be deleted here.
    if (SSL_CTX_set_ex_data(ctx, keySlot(), stored) != 1) {
        delete stored;
        return {};
    }
    SSL_CTX_set_psk_server_callback(ctx, serverKey);
    SSL_CTX_set_psk_client_callback(ctx, clientKey);
    return context;
}

} // namespace tovi::ToviMirrorTLS
