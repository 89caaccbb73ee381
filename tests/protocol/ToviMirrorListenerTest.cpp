// The screen-mirror listener on VPN addresses that exist only inside a network namespace this
// test program makes for itself (lo with 100.64.0.1 and fd7a:115c:a1e0::1). Without the
// privilege to make one, the tests that listen are skipped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include <asio/io_context.hpp>
#include <openssl/ssl.h>

#include "tovi/ToviMirrorListener.h"

using namespace tovi;
using namespace std::chrono_literals;

namespace {

// Both must match the addresses that SetUpTestSuite adds to lo.
constexpr const char* tailV4 = "100.64.0.1";
constexpr const char* tailV6 = "fd7a:115c:a1e0::1";

// Stays false if either step of SetUpTestSuite fails; SetUp reads it before each test of the
// fixture.
bool namespaceReady = false;

std::string hex(ByteView bytes) {
    std::string out;
    // Two digits and the terminating zero; %02x keeps the leading zero, so 10 becomes "0a".
    char digits[3];
    for (const auto byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        out += digits;
    }
    return out;
}

// A plain blocking TCP connection with three-second receive and send limits; -1 when refused.
int dial(const std::string& host, std::uint16_t port) {
    // Large enough for either family. v4 and v6 are two views of the same memory, and one branch
    // below fills it in.
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    // Gives 1 only for a dotted IPv4 address; anything else is read as IPv6.
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else {
        inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    }
    // The family lies at the same place in both address types, so it can be read through the
    // storage type.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // These limits also keep a failed test from hanging, since the future of std::async waits for
    // its thread when destroyed.
    timeval limit{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for the peer to close `fd`; false when it is still open after `within`.
bool closedByPeer(int fd, std::chrono::milliseconds within) {
    pollfd poll{fd, POLLIN, 0};
    // Silence until the time is up means that the connection is still open.
    if (::poll(&poll, 1, static_cast<int>(within.count())) != 1) return false;
    char byte;
    // poll also reports a close as readable. 0 is an orderly end and a negative result a reset; a
    // byte of data means that the peer has not closed.
    return ::recv(fd, &byte, 1, 0) <= 0;
}

// A sharer: dials, shakes hands with `key`, sends `message`, then closes when `hold` is ready.
struct Sharer {
    // The starting values let the destructor run after a failure at any step of connect().
    int fd = -1;
    SSL* ssl = nullptr;
    std::shared_ptr<SSL_CTX> context;

    // The key is separate from the invitation so that a test can try a wrong one. The call blocks
    // while the listener answers from the test thread's io, so it has to run in another thread.
    bool connect(const ToviMirrorInvite& invite, const Bytes& key) {
        fd = dial(invite.host, invite.port);
        if (fd < 0) return false;
        context = ToviMirrorInvite::parameters(key).makeContext(false);
        ssl = SSL_new(context.get());
        SSL_set_fd(ssl, fd);
        return SSL_connect(ssl) == 1;
    }
    bool send(std::string_view text) { return SSL_write(ssl, text.data(), static_cast<int>(text.size())) > 0; }
    ~Sharer() {
        // SSL_free leaves the descriptor open, because SSL_set_fd does not hand it over; it is
        // closed separately afterwards.
        if (ssl) SSL_free(ssl);
        if (fd >= 0) ::close(fd);
    }
};

// Filled by the listener's callbacks while a test runs the queue, so new entries need a spin() to
// appear.
struct Events {
    std::vector<ToviMirrorInvite> offers;
    std::vector<std::shared_ptr<ToviMirrorConnection>> connected;
    std::vector<std::string> ended;
};

class ToviMirrorListenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Moves only the calling thread into a new network namespace. Threads and processes
        // started from it later inherit the namespace, so the sharers and the ip and openssl
        // commands see the same addresses.
        if (::unshare(CLONE_NEWNET) != 0) return;
        // In a new namespace even lo is down. "nodad" skips the duplicate check, so the IPv6
        // address can be bound at once.
        namespaceReady = std::system("ip link set lo up && ip addr add 100.64.0.1/32 dev lo && "
                                     "ip -6 addr add fd7a:115c:a1e0::1/128 dev lo nodad") == 0;
    }
    void SetUp() override {
        if (!namespaceReady) GTEST_SKIP() << "no network namespace with VPN addresses";
    }

    // Runs the queue until `done` holds or two seconds pass.
    template <typename Done>
    bool spin(Done done, std::chrono::milliseconds limit = 2000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the time, so one that already holds returns true without
        // running anything.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            // An io_context that ran out of work stays stopped, and run_one_for would then return
            // at once without running later handlers.
            io.restart();
            // Short slices, because the condition may depend on another thread that posts nothing
            // to this queue.
            io.run_one_for(5ms);
        }
        return true;
    }
    template <typename T>
    T await(std::future<T>& future) {
        // Waiting with get() alone would stop the queue that the other thread's handshake depends
        // on, and both would wait for each other.
        EXPECT_TRUE(spin([&] { return future.wait_for(0ms) == std::future_status::ready; }, 5000ms));
        return future.get();
    }

    // Starts the listener and returns once its invitation has arrived.
    void start(ToviMirrorListener& listener, const char* host = tailV4, bool audio = true) {
        // Counted beforehand, because a second start in the same test finds earlier offers already
        // in the list.
        const auto offered = events.offers.size();
        listener.start(
            host, audio, io.get_executor(), [this](const ToviMirrorInvite& invite) { events.offers.push_back(invite); },
            [this](std::shared_ptr<ToviMirrorConnection> connection) { events.connected.push_back(connection); },
            [this](const std::string& reason) { events.ended.push_back(reason); });
        ASSERT_TRUE(spin([&] { return events.offers.size() > offered; }));
    }

    // Declared before `events`, so the connections kept there are destroyed before the io_context
    // they run on.
    asio::io_context io;
    Events events;
};

} // namespace

// Outside the fixture, so it runs without a namespace too: the host is refused for its range,
// before any listening.
TEST(ToviMirrorListenerHost, RefusesAHostOutsideTheVPN) {
    asio::io_context io;
    auto listener = ToviMirrorListener::make();
    try {
        // The empty callbacks are harmless, since start() throws before there is anything to
        // report.
        listener->start("192.168.1.5", false, io.get_executor(), nullptr, nullptr, nullptr);
        FAIL() << "started";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::address_not_available);
    }
    // A failed start leaves the listener idle rather than half started.
    EXPECT_TRUE(listener->isIdle());
}

TEST_F(ToviMirrorListenerTest, AnAddressNotOfThisMachineIsThrownAsItComes) {
    auto listener = ToviMirrorListener::make();
    try {
        // In the VPN range, so it passes the range check, but not an address of lo here. The error
        // is therefore the system's own.
        listener->start("100.64.9.9", false, io.get_executor(), nullptr, nullptr, nullptr);
        FAIL() << "started";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::address_not_available);
    }
    EXPECT_TRUE(listener->isIdle());
}

TEST_F(ToviMirrorListenerTest, AcceptsTheInvitedSharer) {
    auto listener = ToviMirrorListener::make();
    start(*listener);
    ASSERT_EQ(events.offers.size(), 1u);
    const auto invite = events.offers.front();
    EXPECT_EQ(invite.host, tailV4);
    EXPECT_NE(invite.port, 0);
    EXPECT_EQ(invite.key.size(), 32u);
    EXPECT_TRUE(invite.supportsAudio);
    EXPECT_FALSE(invite.offersCameraRecording);
    // The listener's own invitation must pass the parser that the other side uses.
    EXPECT_TRUE(ToviMirrorInvite::fromText(invite.text()));

    // Keeps the sharer connected until the test has read its message; leaving the lambda destroys
    // `client` and closes the connection.
    std::promise<void> release;
    auto sharer = std::async(std::launch::async, [&, done = release.get_future()]() mutable {
        Sharer client;
        const bool ok = client.connect(invite, invite.key) && client.send("frame");
        // Limited, so that an assertion failing before the release cannot leave this thread
        // waiting forever.
        done.wait_for(3s);
        return ok;
    });
    ASSERT_TRUE(spin([&] { return !events.connected.empty(); }));
    // The listener keeps hold of the very connection it handed out.
    EXPECT_EQ(listener->accepted(), events.connected.front());
    EXPECT_FALSE(listener->isWaiting());
    EXPECT_EQ(events.connected.front()->remoteAddress(), tailV4);

    // Later connections find no listener.
    EXPECT_EQ(dial(invite.host, invite.port), -1);

    std::optional<Bytes> got;
    // Asks for exactly the five bytes of "frame".
    events.connected.front()->receive(5, [&](std::optional<Bytes> bytes) { got = std::move(bytes); });
    ASSERT_TRUE(spin([&] { return got.has_value(); }));
    EXPECT_EQ(asText(*got), "frame");

    // The sharer goes away: the next read fails and the listener ends once.
    release.set_value();
    EXPECT_TRUE(await(sharer));
    // An empty result is how receive() tells that the connection has ended.
    bool failed = false;
    events.connected.front()->receive(4, [&](std::optional<Bytes> bytes) { failed = !bytes; });
    // Waits for both, in whichever order the failed read and the end of the listener are reported.
    ASSERT_TRUE(spin([&] { return failed && !events.ended.empty(); }));
    EXPECT_EQ(events.ended, std::vector<std::string>{"廣播已結束"});
    EXPECT_TRUE(listener->isIdle());
    // A condition that never holds runs the queue for 50 ms, which gives a wrong second report
    // time to show up.
    spin([] { return false; }, 50ms);
    EXPECT_EQ(events.ended.size(), 1u);
    EXPECT_EQ(events.connected.size(), 1u);
}

TEST_F(ToviMirrorListenerTest, AWrongKeyIsRefusedAndTheRightOneStillAccepted) {
    auto listener = ToviMirrorListener::make();
    // The IPv6 address this time, and without sound.
    start(*listener, tailV6, false);
    const auto invite = events.offers.front();
    EXPECT_EQ(invite.host, tailV6);
    Bytes wrong = invite.key;
    // Flips one bit of the copy; the invitation keeps the right key for the second attempt.
    wrong[0] ^= 0x80;
    auto intruder = std::async(std::launch::async, [&] { return Sharer().connect(invite, wrong); });
    EXPECT_FALSE(await(intruder));
    // The failed handshake has to leave the pending list, or it would go on taking up one of the
    // places.
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 0; }));
    EXPECT_TRUE(events.connected.empty());
    // A wrong key does not use up the invitation.
    EXPECT_TRUE(listener->isWaiting());

    auto sharer = std::async(std::launch::async, [&] { return Sharer().connect(invite, invite.key); });
    EXPECT_TRUE(await(sharer));
    ASSERT_TRUE(spin([&] { return !events.connected.empty(); }));
    listener->stop();
    EXPECT_TRUE(listener->isIdle());
    // Gives callbacks that are already queued a chance to run, so the empty list below means
    // something.
    spin([] { return false; }, 50ms);
    EXPECT_TRUE(events.ended.empty()); // stop calls nothing
}

TEST_F(ToviMirrorListenerTest, ASlowHandshakeIsCancelled) {
    // Only the handshake limit is shortened; the others keep their defaults.
    auto listener = ToviMirrorListener::make({.handshake = 150ms});
    start(*listener);
    const auto invite = events.offers.front();
    // Connects and sends nothing, so the handshake cannot finish.
    auto silent = std::async(std::launch::async, [&] {
        const int fd = dial(invite.host, invite.port);
        const auto began = std::chrono::steady_clock::now();
        const bool closed = closedByPeer(fd, 2000ms);
        ::close(fd);
        // If the connection stays open the result is the longest duration, which fails the upper
        // bound below.
        return closed ? std::chrono::steady_clock::now() - began : std::chrono::steady_clock::duration::max();
    });
    const auto took = await(silent);
    // Somewhat less than the 150 ms limit, because the client starts its clock in another thread,
    // after connecting.
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(spin([&] { return listener->pendingCount() == 0; }));
    EXPECT_TRUE(listener->isWaiting());
    EXPECT_TRUE(events.ended.empty());
}

TEST_F(ToviMirrorListenerTest, AFifthConnectionInItsHandshakeIsCancelledAtOnce) {
    auto listener = ToviMirrorListener::make();
    start(*listener);
    const auto invite = events.offers.front();
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(dial(invite.host, invite.port));
        ASSERT_GE(waiting.back(), 0);
    }
    // All four have to be counted before the fifth arrives, or it would still find a free place.
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 4; }));
    auto fifth = std::async(std::launch::async, [&] {
        const int fd = dial(invite.host, invite.port);
        const bool closed = closedByPeer(fd, 1000ms);
        ::close(fd);
        return closed;
    });
    EXPECT_TRUE(await(fifth));
    // The newcomer is turned away, and none of those already waiting is pushed out for it.
    EXPECT_EQ(listener->pendingCount(), 4u);
    // A wait of 0 ms only looks at the current state.
    for (const int fd : waiting) EXPECT_FALSE(closedByPeer(fd, 0ms));

    // When one of them is accepted, the other three are cancelled.
    for (const int fd : waiting) ::close(fd);
    // All four are closed from this side here. Their places become free, and the listener is still
    // able to accept a real sharer.
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 0; }));
    auto sharer = std::async(std::launch::async, [&] { return Sharer().connect(invite, invite.key); });
    EXPECT_TRUE(await(sharer));
    EXPECT_TRUE(spin([&] { return events.connected.size() == 1; }));
}

TEST_F(ToviMirrorListenerTest, OtherHandshakesAreCancelledWhenOneIsAccepted) {
    auto listener = ToviMirrorListener::make();
    start(*listener);
    const auto invite = events.offers.front();
    const int idle = dial(invite.host, invite.port);
    // Makes sure that the idle connection is in its handshake before the sharer comes.
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 1; }));
    auto sharer = std::async(std::launch::async, [&] { return Sharer().connect(invite, invite.key); });
    EXPECT_TRUE(await(sharer));
    ASSERT_TRUE(spin([&] { return events.connected.size() == 1; }));
    EXPECT_EQ(listener->pendingCount(), 0u);
    // Dropped from the count and really closed: the idle client sees the end of its connection.
    EXPECT_TRUE(closedByPeer(idle, 1000ms));
    ::close(idle);
}

TEST_F(ToviMirrorListenerTest, TheInvitationRunsOut) {
    // Shortens the time an invitation may wait for a sharer; nobody connects in this test.
    auto listener = ToviMirrorListener::make({.invitation = 200ms});
    start(*listener);
    const auto invite = events.offers.front();
    ASSERT_TRUE(spin([&] { return !events.ended.empty(); }));
    EXPECT_EQ(events.ended, std::vector<std::string>{"邀請已逾時"});
    EXPECT_TRUE(listener->isIdle());
    // The port is gone together with the invitation.
    EXPECT_EQ(dial(invite.host, invite.port), -1);
}

TEST_F(ToviMirrorListenerTest, StartingAgainEndsTheOldSharerSilently) {
    auto listener = ToviMirrorListener::make();
    start(*listener);
    const auto first = events.offers.front();
    std::promise<void> release;
    auto sharer = std::async(std::launch::async, [&, done = release.get_future()]() mutable {
        Sharer client;
        if (!client.connect(first, first.key)) return false;
        // Watches the socket below TLS for the close that the second start causes.
        const bool closed = closedByPeer(client.fd, 3000ms);
        done.wait_for(3s);
        return closed;
    });
    ASSERT_TRUE(spin([&] { return events.connected.size() == 1; }));

    start(*listener, tailV6, false);
    // The first offer is still in the list, so the new one is at index 1.
    ASSERT_EQ(events.offers.size(), 2u);
    EXPECT_NE(events.offers[1].key, first.key); // a fresh key on every start
    release.set_value();
    EXPECT_TRUE(await(sharer));
    spin([] { return false; }, 50ms);
    // The replaced run reports no end: its callback must not be mistaken for the end of the new
    // run.
    EXPECT_TRUE(events.ended.empty());
    EXPECT_TRUE(events.connected.front()->isFinished());
    // Only the old connection is finished; the listener itself waits for the next sharer.
    EXPECT_TRUE(listener->isWaiting());
    listener->stop();
}

TEST_F(ToviMirrorListenerTest, TheStandardCommandLineClientConnects) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
    auto listener = ToviMirrorListener::make();
    start(*listener);
    const auto invite = events.offers.front();
    // An independent client, so the protocol is not tested just against the project's own context.
    // The key goes in as hex, the form that -psk takes, and `timeout` ends the tool after five
    // seconds at the latest.
    const std::string command = "printf hello | timeout 5 openssl s_client -brief -connect " + invite.host + ":" +
                                std::to_string(invite.port) + " -tls1_2 -cipher PSK-AES128-GCM-SHA256 -psk " +
                                hex(invite.key) + " -psk_identity 'Hutpdj Vrqa Sonafn' >/dev/null 2>&1";
    auto client = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
    // Allows more time than usual, since a process has to start first.
    ASSERT_TRUE(spin([&] { return events.connected.size() == 1; }, 5000ms));
    std::optional<Bytes> got;
    events.connected.front()->receive(5, [&](std::optional<Bytes> bytes) { got = std::move(bytes); });
    ASSERT_TRUE(spin([&] { return got.has_value(); }, 5000ms));
    EXPECT_EQ(asText(*got), "hello");
    // The exit status is ignored: the five bytes received are the proof. Waiting here ends the
    // thread before the listener stops.
    await(client);
    listener->stop();
}

TEST_F(ToviMirrorListenerTest, DroppingTheListenerClosesItsPort) {
    auto listener = ToviMirrorListener::make();
    start(*listener);
    const auto invite = events.offers.front();
    // Destroying the listener without stop() must free the port at once, with no run of the queue
    // in between.
    listener.reset();
    EXPECT_EQ(dial(invite.host, invite.port), -1);
    spin([] { return false; }, 50ms);
    // As with stop(), the end callback is not called.
    EXPECT_TRUE(events.ended.empty());
}
