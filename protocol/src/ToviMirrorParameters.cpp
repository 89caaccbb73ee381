/*
 * Builds an OpenSSL context held to a single TLS version in which both ends prove themselves with
 * a shared key. makeContext stores a copy of the key in the context's ex-data and installs one
 * callback, client or server by role. During a handshake that callback finds the copy again
 * through the connection's context, so the parameters object need not outlive the call.
 */
#include "tovi/ToviMirrorParameters.h"

#include <cstring>

#include <openssl/ssl.h>

namespace tovi {

namespace {

// The key lives with the context (in its ex-data slot) and goes with it.
int keySlot() {
    // The static reserves one index for the whole process, on first use. The free function also
    // runs for a context that never received a key, hence its null test.
    static const int slot = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void*, void* stored, CRYPTO_EX_DATA*, int, long, void*) {
            auto* key = static_cast<Bytes*>(stored);
            // Deleting alone would leave the key bytes in freed memory.
            if (key) OPENSSL_cleanse(key->data(), key->size());
            delete key;
        });
    return slot;
}

const Bytes* keyOf(SSL* ssl) {
    return static_cast<const Bytes*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), keySlot()));
}

unsigned int serverKey(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxLength) {
    const Bytes* key = keyOf(ssl);
    if (!key || !identity || std::string_view(identity) != ToviMirrorParameters::pskIdentity) return 0;
    if (key->size() > maxLength) return 0;
    std::memcpy(psk, key->data(), key->size());
    return static_cast<unsigned int>(key->size());
}

unsigned int clientKey(SSL* ssl, const char*, char* identity, unsigned int maxIdentity, unsigned char* psk,
                       unsigned int maxLength) {
    const Bytes* key = keyOf(ssl);
    const auto name = ToviMirrorParameters::pskIdentity;
    // The extra byte is for the terminating zero written below. Returning 0 tells OpenSSL that no
    // key is available.
    if (!key || key->size() > maxLength || name.size() + 1 > maxIdentity) return 0;
    std::memcpy(identity, name.data(), name.size());
    identity[name.size()] = '\0';
    std::memcpy(psk, key->data(), key->size());
    return static_cast<unsigned int>(key->size());
}

} // namespace

std::shared_ptr<ssl_ctx_st> ToviMirrorParameters::makeContext(bool server) const {
    if (key.size() != keyBytes) return nullptr;
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()), SSL_CTX_free);
    if (!context) return nullptr;
    SSL_CTX* ctx = context.get();
    if (SSL_CTX_set_min_proto_version(ctx, tlsVersion) != 1 || SSL_CTX_set_max_proto_version(ctx, tlsVersion) != 1)
        return nullptr;
    if (SSL_CTX_set_cipher_list(ctx, std::string(cipher).c_str()) != 1) return nullptr;
    if (!sessionTickets) SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    if (SSL_CTX_set_ex_data(ctx, keySlot(), new Bytes(key)) != 1) return nullptr;
    if (server) {
        SSL_CTX_set_psk_server_callback(ctx, serverKey);
    } else {
        SSL_CTX_set_psk_client_callback(ctx, clientKey);
    }
    return context;
}

} // namespace tovi
