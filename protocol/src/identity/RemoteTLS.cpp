/*
 * Sets up TLS 1.3 contexts in which both sides present a certificate and trust rests on the peer's
 * key fingerprint. options() and hostOptions() both go through build(), which stores the caller's
 * check in the SSL_CTX; during the handshake checkPeer() fetches it and passes it the fingerprint
 * and the negotiated protocol. A server picks the protocol from its own list, a client offers
 * exactly one. The remaining functions fill in TCP settings and read results from a finished
 * connection.
 */
#include "tovi/identity/RemoteTLS.h"

#include <mutex>

#include <openssl/tls1.h>

#include "tovi/identity/SPKI.h"

namespace tovi::RemoteTLS {

namespace {

// Owned by the SSL_CTX once attached and deleted by freeVerifyState when the context is freed, so
// the caller's check lives as long as the context.
struct VerifyState {
    VerifyWithProtocol verify;
};

void freeVerifyState(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<VerifyState*>(pointer);
}

int verifyStateIndex() {
    // The index is registered once per process; a new one for each context would make the lookup
    // in checkPeer miss the state.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeVerifyState);
    return index;
}

std::optional<std::string> selectedProtocol(const SSL* ssl) {
    const unsigned char* data = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(ssl, &data, &length);
    // No data means that no protocol was negotiated, which is kept distinct from an empty name.
    if (!data || length == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data), length);
}

// Replaces chain evaluation: the leaf's key fingerprint and the caller's check are the only trust
// decision. A refusal is reported to the peer as bad_certificate.
int checkPeer(X509_STORE_CTX* store, void*) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* state = ssl ? static_cast<VerifyState*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), verifyStateIndex()))
                            : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    const std::optional<Bytes> fingerprint = leaf ? SPKI::fingerprint(leaf) : std::nullopt;
    // A missing state or an empty check refuses the peer. The check also runs when the leaf has no
    // P-256 key, with nullopt as the fingerprint, so it must handle that case.
    const bool accept = state && state->verify && state->verify(fingerprint, selectedProtocol(ssl));
    X509_STORE_CTX_set_error(store, accept ? X509_V_OK : X509_V_ERR_CERT_REJECTED);
    return accept ? 1 : 0;
}

// The first of the server's protocols, in its order, that the client offers.
int selectProtocol(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* offered,
                   unsigned int offeredLength, void*) {
    for (const auto protocol : serverALPNs) {
        // The offer is a run of names, each after a length byte: 02 68 32 is "h2". A length that
        // would run past the end stops the scan for this protocol.
        for (unsigned int i = 0; i < offeredLength;) {
            const unsigned int length = offered[i];
            if (i + 1 + length > offeredLength) break;
            if (std::string_view(reinterpret_cast<const char*>(offered + i + 1), length) == protocol) {
                *out = offered + i + 1;
                *outLength = static_cast<unsigned char>(length);
                return SSL_TLSEXT_ERR_OK;
            }
            i += 1 + length;
        }
    }
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// A client that offers no application protocol at all is refused like one that offers a wrong one.
int requireProtocol(SSL* ssl, int* alert, void*) {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    // OpenSSL skips the selection callback when the client sends no ALPN extension, so
    // selectProtocol alone could not refuse such a client.
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_application_layer_protocol_negotiation, &data, &length) == 1) {
        return SSL_CLIENT_HELLO_SUCCESS;
    }
    *alert = SSL_AD_NO_APPLICATION_PROTOCOL;
    return SSL_CLIENT_HELLO_ERROR;
}

std::optional<TLSOptions> build(const TLSIdentity& identity, const Role& role, VerifyWithProtocol verify) {
    if (!identity.privateKey || !identity.certificate) return std::nullopt;
    // The name goes on the wire behind a single length byte, so it must be 1 to 255 bytes long.
    if (!role.isServer && (role.alpn.empty() || role.alpn.size() > 255)) return std::nullopt;
    SSLContextHandle context = adoptSSLContext(SSL_CTX_new(TLS_method()));
    if (!context) return std::nullopt;
    SSL_CTX* ctx = context.get();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 || SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_use_certificate(ctx, identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity.privateKey.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        return std::nullopt;
    }
    // Every connection makes a full handshake, so the check runs on every connection.
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // A write may finish with only part of the data sent, and a retry may pass the same bytes from
    // another address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    auto* state = new VerifyState{std::move(verify)};
    // On success the context owns the state, so the later failure return must not delete it;
    // releasing the context does that.
    if (SSL_CTX_set_ex_data(ctx, verifyStateIndex(), state) != 1) {
        delete state;
        return std::nullopt;
    }
    // A client always checks the server's certificate. A server must also insist on one, since
    // otherwise a client without a certificate would complete the handshake without checkPeer
    // running.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | (role.isServer ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0), nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, checkPeer, nullptr);

    TLSOptions options;
    options.server = role.isServer;
    if (role.isServer) {
        SSL_CTX_set_alpn_select_cb(ctx, selectProtocol, nullptr);
        SSL_CTX_set_client_hello_cb(ctx, requireProtocol, nullptr);
    } else {
        Bytes wire{static_cast<std::uint8_t>(role.alpn.size())};
        wire.insert(wire.end(), role.alpn.begin(), role.alpn.end());
        // Unlike most SSL_CTX setters, this one returns 0 on success.
        if (SSL_CTX_set_alpn_protos(ctx, wire.data(), static_cast<unsigned int>(wire.size())) != 0) return std::nullopt;
        options.serverName = std::string(serverName);
    }
    options.context = std::move(context);
    return options;
}

} // namespace

std::optional<TLSOptions> options(const TLSIdentity& identity, const Role& role, Verify verify) {
    // An empty check must stay empty so that checkPeer refuses. Wrapped in the lambda below it
    // would look present and throw when called.
    if (!verify) return build(identity, role, {});
    return build(identity, role,
                 [verify = std::move(verify)](const std::optional<Bytes>& fingerprint, const std::optional<std::string>&) {
                     return verify(fingerprint);
                 });
}

std::optional<TLSOptions> hostOptions(const TLSIdentity& identity, const Role& role, VerifyWithProtocol verify) {
    return build(identity, role, std::move(verify));
}

TCPOptions tcpOptions(bool dialing) {
    TCPOptions tcp;
    tcp.noDelay = true;
    tcp.keepAlive = true;
    // Probing starts after 5 idle seconds and gives up after 3 probes 2 seconds apart, about 11
    // seconds in all, which is below the 15-second drop time.
    tcp.keepAliveIdle = 5;
    tcp.keepAliveInterval = 2;
    tcp.keepAliveCount = 3;
    tcp.dropTime = std::chrono::seconds(15);
    if (dialing) tcp.connectionTimeout = dialTimeout;
    return tcp;
}

ConnectionParameters parameters(TLSOptions tls, bool dialing) { return parameters(std::move(tls), tcpOptions(dialing), false); }

ConnectionParameters parameters(TLSOptions tls, TCPOptions tcp, bool peerToPeer) {
    ConnectionParameters result;
    result.tls = std::move(tls);
    result.tcp = tcp;
    result.serviceClass = ServiceClass::interactiveVideo;
    result.peerToPeer = peerToPeer;
    return result;
}

std::optional<std::string> negotiatedALPN(const std::optional<TLSMetadata>& metadata) {
    return metadata ? metadata->negotiatedProtocol : std::nullopt;
}

std::optional<Bytes> peerFingerprint(const std::optional<TLSMetadata>& metadata) {
    return metadata ? metadata->peerFingerprint : std::nullopt;
}

std::optional<std::int32_t> status(const NetworkError& error) {
    // POSIX and DNS codes are numbered separately, so they must not be read as TLS statuses.
    if (error.domain != NetworkError::Domain::tls) return std::nullopt;
    return error.code;
}

TLSMetadata metadata(const SSL* ssl) {
    TLSMetadata result;
    if (!ssl) return result;
    result.negotiatedProtocol = selectedProtocol(ssl);
    result.version = SSL_version(ssl);
    // The certificate is borrowed from the connection and must not be freed here.
    if (X509* leaf = SSL_get0_peer_certificate(ssl)) {
        unsigned char* der = nullptr;
        // OpenSSL allocates the output because der is null; on failure it stays null, which
        // OPENSSL_free accepts.
        const int length = i2d_X509(leaf, &der);
        if (length > 0) result.peerCertificateDER.assign(der, der + length);
        OPENSSL_free(der);
        result.peerFingerprint = SPKI::fingerprint(leaf);
    }
    return result;
}

} // namespace tovi::RemoteTLS
