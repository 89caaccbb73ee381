/*
 * Checks the connection settings that RemoteTLS builds, without opening a connection. TCP options,
 * a role and an identity become TLS options holding an OpenSSL context, and parameters then joins
 * TLS and TCP settings for a connection. The tests read the context back through OpenSSL to
 * confirm the protocol version, resumption and peer certificate rules.
 */
#include <gtest/gtest.h>

#include "testing/TestKeys.h"
#include "tovi/identity/RemoteTLS.h"

using namespace tovi;

TEST(RemoteTLS, TCPOptionsAddTheTimeOutOnlyWhenDialling) {
    const auto listening = RemoteTLS::tcpOptions(false);
    EXPECT_TRUE(listening.noDelay);
    EXPECT_TRUE(listening.keepAlive);
    // In seconds, as TCP counts them, a silent peer is given up after about 5 + 3 × 2 = 11, before
    // the 15-second drop time.
    EXPECT_EQ(listening.keepAliveIdle, 5);
    EXPECT_EQ(listening.keepAliveInterval, 2);
    EXPECT_EQ(listening.keepAliveCount, 3);
    EXPECT_EQ(listening.dropTime, std::chrono::milliseconds(15000));
    EXPECT_FALSE(listening.connectionTimeout);
    EXPECT_EQ(RemoteTLS::tcpOptions(true).connectionTimeout, std::chrono::milliseconds(10000));
}

TEST(RemoteTLS, OptionsAreTLSThirteenOnlyWithoutTickets) {
    const auto identity = fixtures::identityOf(fixtures::deviceKey());
    const auto client = RemoteTLS::options(identity.tls(), RemoteTLS::Role::client(RemoteTLS::pairingALPN),
                                           [](const std::optional<Bytes>&) { return true; });
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->server);
    EXPECT_EQ(client->serverName, "orrel");
    SSL_CTX* context = client->context.get();
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context), TLS1_3_VERSION);
    EXPECT_EQ(SSL_CTX_get_max_proto_version(context), TLS1_3_VERSION);
    // A resumed TLS 1.3 session skips the certificate exchange. With tickets and cache off, each
    // connection has to present its certificate again.
    EXPECT_NE(SSL_CTX_get_options(context) & SSL_OP_NO_TICKET, 0u);
    EXPECT_EQ(SSL_CTX_get_session_cache_mode(context), SSL_SESS_CACHE_OFF);

    const auto server = RemoteTLS::hostOptions(identity.tls(), RemoteTLS::Role::server(), {});
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->server);
    // On a server SSL_VERIFY_PEER alone would accept a client that sends no certificate; the
    // second flag makes that a failed handshake.
    EXPECT_EQ(SSL_CTX_get_verify_mode(server->context.get()), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT);
    EXPECT_EQ(SSL_CTX_get_num_tickets(server->context.get()), 0u);

    const auto parameters = RemoteTLS::parameters(*client, false);
    EXPECT_EQ(parameters.serviceClass, ServiceClass::interactiveVideo);
    EXPECT_FALSE(parameters.peerToPeer);
    EXPECT_FALSE(parameters.tcp.connectionTimeout);
    EXPECT_TRUE(RemoteTLS::parameters(*client, RemoteTLS::tcpOptions(false), true).peerToPeer);

    // An empty protocol name or an empty identity yields no options at all.
    EXPECT_FALSE(RemoteTLS::options(identity.tls(), RemoteTLS::Role::client(""), {}));
    EXPECT_FALSE(RemoteTLS::options(TLSIdentity{}, RemoteTLS::Role::client(RemoteTLS::sessionALPN), {}));
}
