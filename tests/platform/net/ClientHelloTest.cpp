// What the device's TLS puts in its ClientHello, read off the wire, and what our server sends
// after its handshake.
#include <gtest/gtest.h>

#include <map>

#include "PinnedTLS.h"
#include "tovi/core/BigEndian.h"

using namespace tovi;
using namespace tovi::fixtures;
using net::ConnectionState;

namespace {

// Accepts one connection and keeps the first TLS record it receives (the ClientHello).
Bytes capturedHello(const std::function<std::shared_ptr<net::Connection>(std::uint16_t)>& dial) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname reads it back for the
    // dialling side.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Kept in a variable until the function returns, so the dialling side is not released while
    // its hello is still being read.
    const auto connection = dial(ntohs(address.sin_port));
    Bytes record;
    pollfd waiting{listener, POLLIN, 0};
    // Waits five seconds at most. A client that never dials leaves the record empty, which the
    // caller reports.
    if (::poll(&waiting, 1, 5000) == 1) {
        const int fd = ::accept(listener, nullptr, nullptr);
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::uint8_t buffer[4096];
        for (;;) {
            const auto got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            record.insert(record.end(), buffer, buffer + got);
            // TCP may deliver the record in pieces. Its header is five bytes, the last two of them
            // the length of the rest, high byte first: 02 00 means 512, so reading stops once 517
            // bytes are there.
            if (record.size() >= 5 && record.size() >= 5u + ((record[3] << 8) | record[4])) break;
        }
        ::close(fd);
    }
    ::close(listener);
    return record;
}

// The extensions of a ClientHello record, by type; empty when the record is not one.
std::map<std::uint16_t, Bytes> extensionsOf(const Bytes& record) {
    std::map<std::uint16_t, Bytes> out;
    // 43 in all, the offset of the session id's length byte, which is the first field of variable
    // size.
    std::size_t at = 5 + 4 + 2 + 32; // record header, handshake header, legacy version, random
    const auto need = [&](std::size_t n) { return at + n <= record.size(); };
    // 0x16 marks a handshake record and 0x01 a ClientHello. The size is tested first, so neither
    // byte is read from a record too short to hold it.
    if (record.size() < at || record[0] != 0x16 || record[5] != 0x01) return out;
    const auto u16 = [&] {
        const std::uint16_t v = static_cast<std::uint16_t>((record[at] << 8) | record[at + 1]);
        at += 2;
        return v;
    };
    if (!need(1)) return out;
    // One length byte and then the id itself: with an id of 32 bytes the position goes from 43 to
    // 76.
    at += 1 + record[at]; // session id
    if (!need(2)) return out;
    // The right side runs first and moves past the two length bytes, so the sum lands behind the
    // list. Three suites take six bytes, eight with their length.
    at += u16(); // cipher suites
    if (!need(1)) return out;
    at += 1 + record[at]; // compression methods
    if (!need(2)) return out;
    const std::size_t end = at + u16();
    while (at + 4 <= end && end <= record.size()) {
        const auto type = u16();
        const auto size = u16();
        // An extension that claims more than the record holds ends the walk; those read before it
        // are kept.
        if (!need(size)) break;
        out[type] = Bytes(record.begin() + static_cast<std::ptrdiff_t>(at),
                          record.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return out;
}

// The numbers these extensions have on the wire, used as keys into the map above.
constexpr std::uint16_t serverNameExtension = 0, alpnExtension = 16, preSharedKeyExtension = 41,
                        earlyDataExtension = 42, supportedVersionsExtension = 43;

} // namespace

TEST_F(PinnedTLS, TheClientHelloNamesOrrelAsksOneProtocolAndOnlyTLS13) {
    for (const auto alpn : {RemoteTLS::sessionALPN, RemoteTLS::pairingALPN, RemoteTLS::filesALPN}) {
        SCOPED_TRACE(alpn);
        // Made once for both attempts, so anything remembered from the first connection would be
        // there for the second to use.
        const auto tls = deviceTLS(alpn);
        // Twice with the same options: the second hello must not try to resume the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Recorder recorder;
            const auto record = capturedHello([&](std::uint16_t port) { return dial(tls, port, recorder); });
            const auto extensions = extensionsOf(record);
            ASSERT_FALSE(extensions.empty()) << "no ClientHello read";

            ASSERT_TRUE(extensions.contains(serverNameExtension));
            const Bytes& sni = extensions.at(serverNameExtension); // list length, type 0, name length, name
            ASSERT_GE(sni.size(), 5u);
            // Type 0 is a host name, the kind that the comparison below expects.
            EXPECT_EQ(sni[2], 0);
            // Five bytes come before the name: two for the list, one for the type and two for the
            // name's own length.
            EXPECT_EQ(asText(ByteView(sni).subspan(5)), RemoteTLS::serverName);

            ASSERT_TRUE(extensions.contains(alpnExtension));
            const Bytes& protocols = extensions.at(alpnExtension); // list length, then length-prefixed names
            ASSERT_GE(protocols.size(), 3u);
            // Two bytes of list length, one of name length and then the name. A name of seven
            // bytes makes ten; a second protocol would make the extension longer than that.
            EXPECT_EQ(protocols.size(), 3u + protocols[2]) << "exactly one protocol";
            EXPECT_EQ(asText(ByteView(protocols).subspan(3)), alpn);

            ASSERT_TRUE(extensions.contains(supportedVersionsExtension));
            // Two bytes of versions follow, and 03 04 is TLS 1.3. An offer of 1.2 as well would
            // make the list longer.
            EXPECT_EQ(extensions.at(supportedVersionsExtension), (Bytes{2, 0x03, 0x04}));

            // A resumed session shows itself by a pre-shared key in the hello, and early data
            // depends on one, so both must be absent on the second attempt too.
            EXPECT_FALSE(extensions.contains(preSharedKeyExtension));
            EXPECT_FALSE(extensions.contains(earlyDataExtension));
        }
    }
}

TEST_F(PinnedTLS, OurServerSendsNoSessionTicketsOnALiveConnection) {
    // A bare client that would keep any ticket it is given.
    auto context = adoptSSLContext(SSL_CTX_new(TLS_client_method()));
    // TLS 1.3 sends its tickets as messages after the handshake, which is why the test has to read
    // on after connecting.
    SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION);
    SSL_CTX_use_certificate(context.get(), device.certificate().get());
    SSL_CTX_use_PrivateKey(context.get(), device.privateKey().get());
    // The client cache must be on for the callback to be called for new sessions; without the
    // internal store OpenSSL does not keep them in the context as well.
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    // Static because OpenSSL takes a plain function pointer, and a lambda can become one only if
    // it captures nothing. It is reset below, since a static keeps its value if the test is
    // repeated in one process.
    static std::atomic<int> tickets{0};
    tickets = 0;
    SSL_CTX_sess_set_new_cb(context.get(), [](SSL*, SSL_SESSION*) {
        ++tickets;
        // Zero tells OpenSSL that the callback kept no reference, so the session stays OpenSSL's
        // to free.
        return 0;
    });
    const unsigned char protocol[] = "\x07orrel/1";
    // The list is a length byte and a name, 1 + 7 = 8 bytes; the minus one leaves out the string's
    // terminating zero.
    SSL_CTX_set_alpn_protos(context.get(), protocol, sizeof protocol - 1);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener->port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(context.get());
    SSL_set_fd(ssl, fd);
    ASSERT_EQ(SSL_connect(ssl), 1);
    auto server = hostConnection();
    ASSERT_TRUE(server);
    ASSERT_EQ(hostSide()->await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);
    // Tickets would come after the handshake, ahead of the first application data.
    server->send(toBytes("after the handshake"));
    char text[64] = {};
    std::size_t read = 0;
    // Reading is what makes the client process any tickets sent ahead of this text, so the count
    // means something only after it succeeds.
    EXPECT_EQ(SSL_read_ex(ssl, text, sizeof text, &read), 1);
    EXPECT_EQ(std::string(text, read), "after the handshake");
    EXPECT_EQ(tickets.load(), 0);
    EXPECT_EQ(SSL_session_reused(ssl), 0);
    // Does not close the socket, because SSL_set_fd leaves the descriptor with the caller.
    SSL_free(ssl);
    ::close(fd);
}
