/*
 * Drives real connections over loopback and checks which states, errors and bytes each end
 * reports. The PinnedTLS cases dial either the fixture's listener or a BareTLSServer and look at
 * what the handshake decided; the plain Connection cases cover dialling, timing out and letting go
 * of a handle. States reach the test through a Recorder whose await() searches everything recorded
 * so far, so a state that arrived before the call is still found. Connections run asynchronously,
 * so a test waits for a state before it asserts what depends on it.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "NetFixtures.h"
#include "testing/TestKeys.h"
#include "PinnedTLS.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/identity/SPKI.h"
#include "tovi/identity/TLSStatus.h"
#include "tovi/net/Listener.h"

using namespace tovi;
using namespace tovi::fixtures;
using net::ConnectionState;

namespace {

// Gives nothing in three cases: the wait ran out, the state carried no error, or the error has no
// TLS status. A caller that expects nothing must therefore check separately that a state arrived.
std::optional<std::int32_t> statusOf(const std::optional<std::pair<ConnectionState, std::optional<NetworkError>>>& state) {
    if (!state || !state->second) return std::nullopt;
    return RemoteTLS::status(*state->second);
}

} // namespace

TEST_F(PinnedTLS, MatchingPinsConnectAndCarryBytesBothWays) {
    Recorder client;
    auto connection = dial(deviceTLS(), listener->port(), client, "localhost");
    // Sent before the outcome of the handshake is known. These bytes must come out first at the
    // host, which is why `expected` below begins with them.
    connection->send(toBytes("queued before ready"));
    // `waiting` is in the list so that a dial that cannot get through ends the wait at once
    // instead of after 5 s.
    ASSERT_EQ(client.await({ConnectionState::ready, ConnectionState::failed, ConnectionState::waiting})->first, ConnectionState::ready);
    EXPECT_EQ(RemoteTLS::negotiatedALPN(connection->tlsMetadata()), "orrel/1");
    EXPECT_EQ(RemoteTLS::peerFingerprint(connection->tlsMetadata()), mac.fingerprint());
    EXPECT_EQ(connection->tlsMetadata()->version, TLS1_3_VERSION);
    ASSERT_TRUE(connection->remoteEndpoint());
    EXPECT_EQ(connection->remoteEndpoint()->port, listener->port());
    ASSERT_TRUE(connection->networkInterface());
    EXPECT_EQ(connection->networkInterface()->kind, net::InterfaceKind::loopback);

    auto host = hostSide();
    ASSERT_TRUE(host);
    // The host needs its own wait: a TLS 1.3 client can finish its handshake before the server has
    // checked the client's certificate.
    ASSERT_EQ(host->await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);
    std::shared_ptr<net::Connection> server;
    {
        std::lock_guard lock(acceptedMutex);
        // The shared pointer is copied under the lock, so the connection can be used after the
        // lock is released.
        server = accepted.front();
    }
    EXPECT_EQ(RemoteTLS::negotiatedALPN(server->tlsMetadata()), "orrel/1");
    EXPECT_EQ(RemoteTLS::peerFingerprint(server->tlsMetadata()), device.fingerprint());
    {
        std::lock_guard lock(hostSaw.mutex);
        ASSERT_EQ(hostSaw.protocols.size(), 1u);
        EXPECT_EQ(hostSaw.protocols[0], "orrel/1");
    }

    // Ordered sends, each completed once; the reader gets at least / at most what it asked for.
    std::vector<int> completed;
    std::mutex completedMutex;
    Bytes expected = toBytes("queued before ready");
    // Chunk i holds 1000 + i bytes of value i, so lost, repeated or swapped chunks show up in the
    // comparison. With the 19 bytes queued earlier the total is 19 + 51,225 = 51,244.
    for (int i = 0; i < 50; ++i) {
        Bytes chunk(1000 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        // `i` is captured by value because the loop moves on before a completion may run; the list
        // and its mutex are shared by reference.
        connection->send(std::move(chunk), [&, i](const std::optional<NetworkError>& error) {
            EXPECT_FALSE(error);
            std::lock_guard lock(completedMutex);
            completed.push_back(i);
        });
    }
    Bytes got;
    // A read may return anything from 1 to 4096 bytes, so the loop counts bytes and not reads.
    // 51,244 bytes take at least 13 of them.
    while (got.size() < expected.size()) {
        const auto piece = receiveOnce(*server, 1, 4096);
        ASSERT_TRUE(piece && !piece->error);
        ASSERT_LE(piece->data.size(), 4096u);
        got.insert(got.end(), piece->data.begin(), piece->data.end());
    }
    EXPECT_EQ(got, expected);
    {
        std::lock_guard lock(completedMutex);
        ASSERT_EQ(completed.size(), 50u);
        for (int i = 0; i < 50; ++i) EXPECT_EQ(completed[static_cast<std::size_t>(i)], i);
    }

    server->send(toBytes("0123456789"));
    // With minimum and maximum both 10, the read can only complete normally with all ten bytes at
    // once.
    const auto exact = receiveOnce(*connection, 10, 10);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->data, toBytes("0123456789"));

    // A cancel closes cleanly: the peer reads the end, pending reads complete with ECANCELED.
    auto pending = std::make_shared<Awaited<Received>>();
    // This read has to be outstanding when cancel() is called. The callback shares ownership of
    // the box, so a completion that comes after get() has given up still has somewhere to write.
    connection->receive(1, 10, [pending](Bytes data, bool complete, const std::optional<NetworkError>& error) {
        pending->set({std::move(data), complete, error});
    });
    connection->cancel();
    const auto cancelled = pending->get();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->error, NetworkError::posix(ECANCELED));
    EXPECT_EQ(client.await({ConnectionState::cancelled})->first, ConnectionState::cancelled);
    // An orderly end is complete, empty and without error, unlike the ends in
    // AbruptEndsHaveTheirOwnStatus, which reach the reader as errors.
    const auto end = receiveOnce(*server, 1, 10);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->complete);
    EXPECT_FALSE(end->error);
    EXPECT_TRUE(end->data.empty());
}

TEST_F(PinnedTLS, WrongPinIsRefusedInTheHandshake) {
    Recorder client;
    // A pin of 32 bytes of 7 does not match the host's key, so the device itself is the side that
    // refuses.
    auto connection = dial(deviceTLS(RemoteTLS::sessionALPN, Bytes(32, 7)), listener->port(), client);
    const auto ended = client.await({ConnectionState::ready, ConnectionState::failed, ConnectionState::waiting});
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->first, ConnectionState::failed);
    EXPECT_EQ(statusOf(ended), TLSStatus::badCertificate);
    // The Mac learns that we refused its key.
    const auto host = hostSide();
    ASSERT_TRUE(host);
    // The two ends report different codes for one refusal: badCertificate where the decision was
    // made, peerBadCertificate where it was received as an alert.
    EXPECT_EQ(statusOf(host->await({ConnectionState::failed})), TLSStatus::peerBadCertificate);
}

// In TLS 1.3 the client is done once it has sent its certificate and Finished, before the server
// has judged them. The client therefore becomes ready first, and the refusal reaches it as an
// alert on the next read.
TEST_F(PinnedTLS, RefusedClientCertificateSurfacesAtTheFirstRead) {
    // Has to be set before the dial, because the host judges the client's key during the
    // handshake.
    hostAccepts = Bytes(32, 1);
    Recorder client;
    auto connection = dial(deviceTLS(), listener->port(), client);
    ASSERT_EQ(client.await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);
    const auto read = receiveOnce(*connection, 1, 100);
    ASSERT_TRUE(read && read->error);
    EXPECT_EQ(RemoteTLS::status(*read->error), TLSStatus::peerBadCertificate);
    EXPECT_EQ(statusOf(client.await({ConnectionState::failed})), TLSStatus::peerBadCertificate);
    // Later sends report the same error instead of vanishing.
    Awaited<std::optional<NetworkError>> sent;
    connection->send(toBytes("late"), [&](const std::optional<NetworkError>& error) { sent.set(error); });
    // get() wraps the callback's own optional in another. value() removes the outer one and throws
    // if the completion never came, so a send that vanished cannot pass as a send without error.
    EXPECT_EQ(sent.get().value(), NetworkError::tls(TLSStatus::peerBadCertificate));
}

TEST_F(PinnedTLS, ClientWithoutCertificateIsRefused) {
    auto bare = adoptSSLContext(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_min_proto_version(bare.get(), TLS1_3_VERSION);
    // ALPN lists are length-prefixed: one byte with the value 7, then the seven characters of the
    // name. That makes 8 bytes, and the literal's terminating zero is left out of the count.
    const unsigned char alpn[] = "\x07orrel/1";
    SSL_CTX_set_alpn_protos(bare.get(), alpn, 8);
    TLSOptions tls{bare, false, "orrel", {}};
    Recorder client;
    auto connection = dial(tls, listener->port(), client);
    ASSERT_EQ(client.await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);
    const auto read = receiveOnce(*connection, 1, 100);
    ASSERT_TRUE(read && read->error);
    EXPECT_EQ(RemoteTLS::status(*read->error), TLSStatus::certificateRequired);
    // Waiting for the host's failure also gives the check below its meaning: before that point an
    // empty list could just mean that the host had not got so far.
    EXPECT_EQ(statusOf(hostSide()->await({ConnectionState::failed})), TLSStatus::certificateRequired);
    std::lock_guard lock(hostSaw.mutex);
    EXPECT_TRUE(hostSaw.fingerprints.empty());
}

TEST_F(PinnedTLS, ServerRefusesAProtocolItDoesNotOffer) {
    Recorder client;
    auto connection = dial(deviceTLS("orrel/2"), listener->port(), client);
    const auto ended = client.await({ConnectionState::ready, ConnectionState::failed});
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->first, ConnectionState::failed);
    EXPECT_EQ(statusOf(ended), TLSStatus::negotiation);
    EXPECT_EQ(statusOf(hostSide()->await({ConnectionState::failed})), TLSStatus::negotiation);
}

TEST_F(PinnedTLS, ServerPicksEachOfItsProtocols) {
    for (const auto alpn : {RemoteTLS::pairingALPN, RemoteTLS::filesALPN}) {
        Recorder client;
        auto connection = dial(deviceTLS(alpn), listener->port(), client);
        ASSERT_EQ(client.await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);
        EXPECT_EQ(RemoteTLS::negotiatedALPN(connection->tlsMetadata()), std::string(alpn));
    }
}

namespace {

// Bare servers that our own layer would never be.
struct BarePeer {
    const char* what;
    // A factory, so each case makes its key only when its turn comes.
    std::function<KeyHandle()> key;
    // Upper limit for the server, whose lower limit is TLS 1.2; setting it to 1.2 leaves that as
    // the sole version.
    int maxVersion;
    long validFrom; // seconds from now
    long validUntil;
    bool pinIt;                     // the client pins this server's own key (when it has one)
    ConnectionState expectedState;
    // Empty when the connection is expected to become ready, since that state carries no error.
    std::optional<std::int32_t> expectedStatus;
    // Whether the client's check should be handed a fingerprint. It is compared only for TLS 1.3
    // servers, and is false for the RSA and P-384 keys.
    bool expectFingerprint;
};

// The last argument is variadic and its type depends on the key type: a curve name for "EC", a
// size_t bit count for "RSA". The RSA case therefore makes its own call with an explicit cast.
KeyHandle keyOf(const char* type, const char* curve) {
    return adoptKey(EVP_PKEY_Q_keygen(nullptr, nullptr, type, curve));
}

} // namespace

TEST_F(PinnedTLS, BarePeersAreJudgedByTheirKeyOnly) {
    // Validity offsets are seconds from now: -7200 to 86400 runs from two hours ago to a day
    // ahead, -7200 to -60 ended a minute ago, and 86400 to 172800 begins tomorrow. The last two
    // still connect because the key matches the pin and the dates are not consulted.
    const BarePeer peers[] = {
        {"TLS 1.2 only", [] { return deviceKey(); }, TLS1_2_VERSION, -7200, 86400, true, ConnectionState::failed,
         TLSStatus::peerProtocolVersion, false},
        {"RSA key", [] { return adoptKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))); },
         TLS1_3_VERSION, -7200, 86400, false, ConnectionState::failed, TLSStatus::badCertificate, false},
        {"P-384 key", [] { return keyOf("EC", "secp384r1"); }, TLS1_3_VERSION, -7200, 86400, false, ConnectionState::failed,
         TLSStatus::badCertificate, false},
        {"expired certificate, pinned key", [] { return macKey(); }, TLS1_3_VERSION, -7200, -60, true, ConnectionState::ready,
         std::nullopt, true},
        {"certificate not valid yet, pinned key", [] { return macKey(); }, TLS1_3_VERSION, 86400, 172800, true,
         ConnectionState::ready, std::nullopt, true},
    };
    for (const auto& peer : peers) {
        SCOPED_TRACE(peer.what);
        const auto key = peer.key();
        // The blocking read keeps the server's socket open while the client reaches its verdict.
        // It returns when the client leaves or when the 5 s socket limit runs out.
        BareTLSServer server(bareServerContext(key, certificateFor(key, peer.validFrom, peer.validUntil), peer.maxVersion), [](SSL* ssl, int) {
            char byte = 0;
            (void)SSL_read(ssl, &byte, 1); // until the client goes
        });
        {
            std::lock_guard lock(deviceSaw.mutex);
            // The record is shared by all the cases, so it is emptied to make the count below
            // refer to this dial alone.
            deviceSaw.fingerprints.clear();
        }
        Recorder client;
        // An unpinned case expects 32 bytes of 9, which its freshly generated key does not match.
        const auto pin = peer.pinIt ? SPKI::fingerprint(key).value_or(Bytes(32)) : Bytes(32, 9);
        auto connection = dial(deviceTLS(RemoteTLS::sessionALPN, pin), server.port(), client);
        const auto ended = client.await({ConnectionState::ready, ConnectionState::failed});
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->first, peer.expectedState);
        EXPECT_EQ(statusOf(ended), peer.expectedStatus);
        // The TLS 1.2 server ends the handshake over the version before it presents a certificate,
        // so that case has no fingerprint check to look at.
        if (peer.maxVersion == TLS1_3_VERSION) {
            std::lock_guard lock(deviceSaw.mutex);
            ASSERT_EQ(deviceSaw.fingerprints.size(), 1u);
            EXPECT_EQ(deviceSaw.fingerprints[0].has_value(), peer.expectFingerprint);
        }
        // Ends the server's blocking read. Its destructor joins the serving thread, which could
        // otherwise hold up the next case until the socket limit.
        connection->cancel();
        client.await({ConnectionState::cancelled});
    }
}

TEST_F(PinnedTLS, AbruptEndsHaveTheirOwnStatus) {
    const struct {
        const char* what;
        bool reset;
        std::int32_t status;
    } cases[] = {{"closed without close_notify", false, TLSStatus::closedNoNotify}, {"reset", true, TLSStatus::closedAbort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto key = macKey();
        // Runs after a successful SSL_accept. serve() then frees the SSL object and closes the
        // socket without SSL_shutdown, so neither case sends a close_notify.
        BareTLSServer server(bareServerContext(key, certificateFor(key), TLS1_3_VERSION), [reset = c.reset](SSL*, int fd) {
            if (reset) {
                // Lingering switched on with a time of zero makes the later close() send a reset
                // instead of an orderly FIN. The reset goes out when serve() closes the socket,
                // not here.
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            } else {
                ::shutdown(fd, SHUT_WR);
            }
        });
        Recorder client;
        auto connection = dial(deviceTLS(), server.port(), client);
        ASSERT_EQ(client.await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);
        const auto read = receiveOnce(*connection, 1, 100);
        ASSERT_TRUE(read && read->error);
        EXPECT_EQ(RemoteTLS::status(*read->error), c.status);
    }
}

// A loopback port that was just free: bind, note it, close.
std::uint16_t freedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the kernel choose one; getsockname() then writes the choice
    // back into `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

TEST(Connection, RefusedDialWaitsWithAPOSIXError) {
    ThreadScheduler queue("test.refused");
    ConnectionParameters plain;
    plain.tcp = RemoteTLS::tcpOptions(true);
    auto connection = net::Connection::make({"127.0.0.1", freedPort()}, plain);
    Recorder recorder;
    connection->setStateHandler(recorder.handler());
    connection->start(queue);
    const auto waiting = recorder.await({ConnectionState::waiting, ConnectionState::ready, ConnectionState::failed});
    ASSERT_TRUE(waiting && waiting->second);
    // A refused dial is reported as waiting, not failed, with the reason attached.
    EXPECT_EQ(waiting->first, ConnectionState::waiting);
    EXPECT_EQ(*waiting->second, NetworkError::posix(ECONNREFUSED));
    // A POSIX error has no TLS status, which is how the two kinds of error are told apart.
    EXPECT_FALSE(RemoteTLS::status(*waiting->second));
    connection->cancel();
    EXPECT_TRUE(recorder.await({ConnectionState::cancelled}));
}

TEST(Connection, NoCallbackAfterTheLastReferenceGoes) {
    ThreadScheduler queue("test.release");
    std::atomic<int> calls{0};
    {
        ConnectionParameters plain;
        // Never started, so nothing is dialled. The only reference goes at the end of this block
        // with a read still outstanding, while the queue and the counter live on.
        auto connection = net::Connection::make({"127.0.0.1", 9}, plain);
        connection->setStateHandler([&](ConnectionState, const std::optional<NetworkError>&) { ++calls; });
        connection->receive(1, 1, [&](Bytes, bool, const std::optional<NetworkError>&) { ++calls; });
    }
    // Leaves time for a stray callback to run; a zero read immediately would prove little.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), 0);
}

// The owner's shared queue may lose its other holders while the connection still reports to it
// (a session torn down with a connection handle still queued elsewhere): the queue stays until
// the handle goes, and the report still arrives.
TEST(Connection, AHeldHandleKeepsItsSharedQueue) {
    auto queue = std::make_shared<ThreadScheduler>("test.shared");
    // Observes the queue without keeping it alive.
    std::weak_ptr<Scheduler> watch = queue;
    ConnectionParameters plain;
    plain.tcp = RemoteTLS::tcpOptions(true);
    auto connection = net::Connection::make({"127.0.0.1", freedPort()}, plain);
    Recorder recorder;
    connection->setStateHandler(recorder.handler());
    connection->start(*queue);
    // Drops the test's only strong reference, so from here on the connection is what keeps the
    // queue alive.
    queue.reset();
    EXPECT_FALSE(watch.expired());
    const auto waiting = recorder.await({ConnectionState::waiting, ConnectionState::ready, ConnectionState::failed});
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->first, ConnectionState::waiting);
    // Checked on the very next line, so the queue must be released by the time reset() returns. It
    // also goes before `recorder`, which the state handler writes to.
    connection.reset();
    EXPECT_TRUE(watch.expired()) << "released with the handle";
}

TEST(Connection, ReleasingElsewhereWaitsForARunningCallback) {
    ThreadScheduler queue("test.wait");
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    auto connection = net::Connection::make({"127.0.0.1", 9}, ConnectionParameters{});
    connection->setStateHandler([&](ConnectionState state, const std::optional<NetworkError>&) {
        // Only the first step is slowed down; later states return at once and leave the flags
        // alone.
        if (state != ConnectionState::preparing) return;
        inside = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    connection->start(queue);
    // Polls for roughly half a second at least, so that the release below happens while the
    // handler is in its 100 ms sleep.
    for (int i = 0; i < 500 && !inside; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inside);
    // If this returned without waiting for the handler, `finished` would still be false on the
    // next line.
    connection.reset();
    EXPECT_TRUE(finished);
}

TEST(Connection, DialThatGetsNoAnswerTimesOut) {
    // A listener that never accepts, its queue filled: further handshakes get no answer.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of zero leaves room for hardly any unaccepted connection, so four fillers are more
    // than enough to use it up.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect() that gets no answer would otherwise hold up this
        // thread.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // Gives the fillers time to occupy the queue before the measured dial begins.
    std::this_thread::sleep_for(50ms);

    ThreadScheduler queue("test.timeout");
    ConnectionParameters parameters;
    parameters.tcp.connectionTimeout = std::chrono::milliseconds(300);
    auto connection = net::Connection::make({"127.0.0.1", ntohs(address.sin_port)}, parameters);
    Recorder recorder;
    connection->setStateHandler(recorder.handler());
    const auto start = uptime();
    connection->start(queue);
    const auto waiting = recorder.await({ConnectionState::waiting, ConnectionState::ready, ConnectionState::failed});
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->first, ConnectionState::waiting);
    // The state is the same as for a refused dial; the error code alone tells a timeout from a
    // refusal.
    EXPECT_EQ(waiting->second, NetworkError::posix(ETIMEDOUT));
    // The bound sits a little under the 300 ms limit to allow for timer slack, yet still shows
    // that the connection really waited.
    EXPECT_GE((uptime() - start).count(), 0.25);
    // `recorder` was declared later and would be destroyed first, so the connection is released
    // here, before the object its handler writes to.
    connection.reset();
    for (const int fd : fillers) ::close(fd);
    ::close(listener);
}
