#pragma once

// Loopback helpers for the connection-layer tests: a recorder of callbacks that tests wait on, a
// blocking bare TLS server for peers our own layer would never be (TLS 1.2 only, RSA or P-384
// keys, abrupt closes), and certificates for arbitrary keys.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "tovi/identity/CryptoHandles.h"
#include "tovi/identity/NetworkError.h"
#include "tovi/net/Connection.h"

namespace tovi::fixtures {

using namespace std::chrono_literals;

// What one connection reported, in order, with waits bounded by a time limit.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<net::ConnectionState, std::optional<NetworkError>>> states;

    net::Connection::StateHandler handler() {
        return [this](net::ConnectionState state, const std::optional<NetworkError>& error) {
            std::lock_guard lock(mutex);
            states.emplace_back(state, error);
            changed.notify_all();
        };
    }

    // The first state among `wanted` (waiting up to 5 s), with its error.
    std::optional<std::pair<net::ConnectionState, std::optional<NetworkError>>> await(
        std::initializer_list<net::ConnectionState> wanted) {
        std::unique_lock lock(mutex);
        std::optional<std::pair<net::ConnectionState, std::optional<NetworkError>>> found;
        changed.wait_for(lock, 5s, [&] {
            for (const auto& entry : states) {
                for (const auto state : wanted) {
                    if (entry.first == state) {
                        found = entry;
                        return true;
                    }
                }
            }
            return false;
        });
        return found;
    }
};

// One value delivered from a callback.
template <typename T>
struct Awaited {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    void set(T v) {
        std::lock_guard lock(mutex);
        value = std::move(v);
        ready.notify_all();
    }
    std::optional<T> get(std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock lock(mutex);
        ready.wait_for(lock, limit, [&] { return value.has_value(); });
        return value;
    }
};

struct Received {
    Bytes data;
    bool complete = false;
    std::optional<NetworkError> error;
};

inline std::optional<Received> receiveOnce(net::Connection& connection, std::size_t minimum, std::size_t maximum) {
    auto box = std::make_shared<Awaited<Received>>();
    connection.receive(minimum, maximum, [box](Bytes data, bool complete, const std::optional<NetworkError>& error) {
        box->set({std::move(data), complete, error});
    });
    return box->get();
}

// A self-signed certificate for any key, valid between the given offsets from now.
inline CertificateHandle certificateFor(const KeyHandle& key, long validFrom = -3600, long validUntil = 86400) {
    auto certificate = adoptCertificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fixture"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validUntil);
    X509_set_pubkey(certificate.get(), key.get());
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    return certificate;
}

// A bare server context: the given key and certificate, versions, and the session protocol.
inline SSLContextHandle bareServerContext(const KeyHandle& key, const CertificateHandle& certificate, int maxVersion) {
    auto context = adoptSSLContext(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), maxVersion);
    SSL_CTX_use_certificate(context.get(), certificate.get());
    SSL_CTX_use_PrivateKey(context.get(), key.get());
    SSL_CTX_set_alpn_select_cb(
        context.get(),
        [](SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in, unsigned int inLength, void*) {
            if (inLength < 2) return SSL_TLSEXT_ERR_ALERT_FATAL;
            *out = in + 1;
            *outLength = in[0];
            return SSL_TLSEXT_ERR_OK;
        },
        nullptr);
    return context;
}

// Accepts one loopback connection on its own thread, runs the TLS server handshake with blocking
// calls (bounded by socket time-outs) and then `after` with the SSL object and the socket.
class BareTLSServer {
public:
    BareTLSServer(SSLContextHandle context, std::function<void(SSL*, int)> after)
        : context_(std::move(context)), after_(std::move(after)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BareTLSServer() {
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) != 1) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(context_.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            after_(ssl, fd);
        } else {
            // Let the client read our alert before the socket goes.
            ::shutdown(fd, SHUT_WR);
            char scratch[256];
            while (::recv(fd, scratch, sizeof scratch, 0) > 0) {
            }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    SSLContextHandle context_;
    std::function<void(SSL*, int)> after_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace tovi::fixtures
