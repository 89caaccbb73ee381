// The listening side under load: handshakes that stall, and a peer that does not read.
#include <gtest/gtest.h>

#include <cerrno>

#include "PinnedTLS.h"

using namespace tovi;
using namespace tovi::fixtures;
using net::ConnectionState;

namespace {

// A raw socket to the listener that sends the first bytes of a TLS record and then nothing.
int stalledPeer(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::uint8_t start[] = {0x16, 0x03, 0x01, 0x02, 0x00}; // a handshake record of 512 bytes, never sent
    (void)::send(fd, start, sizeof start, MSG_NOSIGNAL);
    return fd;
}

// Whether the peer closed `fd` within `limit`.
bool closedWithin(int fd, std::chrono::milliseconds limit) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(limit.count())) != 1) return false;
    std::uint8_t byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

} // namespace

TEST_F(PinnedTLS, StalledServerHandshakesTimeOutAndOthersAreServed) {
    listener->setHandshakeTimeout(std::chrono::milliseconds(300));
    std::vector<int> stalled;
    for (int i = 0; i < 50; ++i) {
        const int fd = stalledPeer(listener->port());
        ASSERT_GE(fd, 0);
        stalled.push_back(fd);
    }
    Recorder client;
    auto connection = dial(deviceTLS(), listener->port(), client);
    EXPECT_EQ(client.await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);

    for (const int fd : stalled) {
        EXPECT_TRUE(closedWithin(fd, 3000ms));
        ::close(fd);
    }
    const auto first = hostSide(0)->await({ConnectionState::ready, ConnectionState::failed});
    ASSERT_TRUE(first && first->second);
    EXPECT_EQ(*first->second, NetworkError::posix(ETIMEDOUT));
}

TEST_F(PinnedTLS, BytesToWriteCountsWhatThePeerHasNotTaken) {
    Recorder client;
    auto connection = dial(deviceTLS(), listener->port(), client);
    ASSERT_EQ(client.await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);
    auto server = hostConnection();
    ASSERT_TRUE(server);
    ASSERT_EQ(hostSide()->await({ConnectionState::ready, ConnectionState::failed})->first, ConnectionState::ready);

    constexpr std::size_t piece = 1024 * 1024;
    constexpr int pieces = 32;
    for (int i = 0; i < pieces; ++i) server->send(Bytes(piece, static_cast<std::uint8_t>(i)));
    // The socket buffers take some; the rest waits while the peer reads nothing.
    std::this_thread::sleep_for(200ms);
    const auto waiting = server->bytesToWrite();
    EXPECT_GT(waiting, piece * pieces / 2);
    EXPECT_LE(waiting, piece * pieces);

    std::size_t got = 0;
    while (got < piece * pieces) {
        const auto read = receiveOnce(*connection, 1, 4 * piece);
        ASSERT_TRUE(read && !read->error);
        got += read->data.size();
    }
    EXPECT_EQ(server->bytesToWrite(), 0u);

    // What a cancel drops no longer counts.
    connection->cancel();
    for (int i = 0; i < 4; ++i) server->send(Bytes(piece, 1));
    for (int i = 0; i < 300 && server->bytesToWrite() != 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server->bytesToWrite(), 0u);
}
