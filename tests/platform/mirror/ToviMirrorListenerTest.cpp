// The screen-mirror listener on VPN addresses that exist only inside a network namespace this
// test program makes for itself (lo with 100.64.0.1 and fd7a:115c:a1e0::1). Without the
// privilege to make one, the tests that listen are skipped. The queue is a ManualScheduler, so
// the 8-second and 120-second limits pass in virtual time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "tovi/ToviMirrorListener.h"

using namespace tovi;
using namespace std::chrono_literals;

namespace {

// Both must match the addresses that SetUpTestSuite puts on lo, or the listener has nothing to
// bind to.
constexpr const char* tailV4 = "100.64.0.1";
constexpr const char* tailV6 = "fd7a:115c:a1e0::1";

// Stays false when the namespace or its addresses cannot be made, and each test of the fixture is
// then skipped in SetUp.
bool namespaceReady = false;

// A plain blocking TCP connection; -1 when refused.
int dial(const std::string& host, std::uint16_t port) {
    // Large enough for either family; the two pointers below are views of the same bytes, and only
    // the one that fits the host is filled in.
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    // inet_pton returns 1 only for a valid address of the given family, so an IPv6 text fails here
    // and takes the other branch.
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
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The peer has closed `fd` (without waiting).
bool isClosed(int fd) {
    // A timeout of zero only looks. No event means the connection is open and quiet.
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, 0) != 1) return false;
    char byte;
    // Zero is an orderly end and a negative result a reset; both count as closed. A waiting byte
    // means the connection is open, but this call consumes it.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

std::string hex(ByteView bytes) {
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char digits[3];
    for (const auto byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        out += digits;
    }
    return out;
}

// A sharer on the connection layer, dialled with the invitation's settings (as a viewer with a
// viewing code would) and a key of the test's choice.
struct Sharer {
    std::shared_ptr<net::Connection> connection;
    // Keeps the whole history and not just the latest state, so a state that came and went between
    // two looks at the queue is still found.
    std::vector<net::ConnectionState> states;
    bool reached(net::ConnectionState state) const { return std::ranges::find(states, state) != states.end(); }
    // Waiting counts as an end as well, next to failed and cancelled, so a test need not know
    // which of the three a refused dial leads to.
    bool ended() const {
        return reached(net::ConnectionState::failed) || reached(net::ConnectionState::cancelled) ||
               reached(net::ConnectionState::waiting);
    }
};

// Tests run on one thread and pump the queue themselves, while the sockets work on the network
// thread. Callbacks therefore reach the vectors below only inside spin, runPending or advance, and
// the vectors need no lock.
class ToviMirrorListenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Moves only the calling thread into a new namespace; threads and child processes started
        // from it later inherit that. Without the privilege the call fails and the flag stays
        // false.
        if (::unshare(CLONE_NEWNET) != 0) return;
        // A new namespace starts with lo down and no VPN addresses. With nodad the IPv6 address is
        // usable at once, without the wait for duplicate detection.
        namespaceReady = std::system("ip link set lo up && ip addr add 100.64.0.1/32 dev lo && "
                                     "ip -6 addr add fd7a:115c:a1e0::1/128 dev lo nodad") == 0;
    }
    void SetUp() override {
        if (!namespaceReady) GTEST_SKIP() << "no network namespace with VPN addresses";
        // Made after the namespace, so its sockets live there.
        thread = std::make_shared<net::NetworkThread>("test.mirror");
        listener = ToviMirrorListener::make(thread);
    }
    void TearDown() override {
        // Null when SetUp skipped the test, since TearDown runs even then, and when a test has
        // dropped the listener itself.
        if (listener) listener->stop();
        sharers.clear();
        // Runs callbacks that are still queued while the vectors they write to exist.
        queue.runPending();
    }

    // Runs the queue until `done` holds or five seconds of real time pass.
    template <typename Done>
    bool spin(Done done, std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            queue.runPending();
            // Tested before the time limit, so the condition gets at least one look after the
            // queue has run, however short the limit.
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    // The condition never holds, so this always runs the queue for the full 50 ms. Tests call it
    // before checking that something did not happen, to give a late callback the time to show up.
    void settle() { spin([] { return false; }, 50ms); }
    // The listener's port stops taking connections (its closing runs on the network thread).
    bool refusesSoon(const ToviMirrorInvite& invite) {
        return spin([&] {
            // A connection that still gets through is closed again at once and the next round
            // tries anew.
            const int fd = dial(invite.host, invite.port);
            if (fd >= 0) ::close(fd);
            return fd < 0;
        });
    }

    void start(const char* host = tailV4, bool audio = true) {
        // Remembered so that a second start in the same test waits for its own offer and is not
        // satisfied by the first one.
        const auto offered = offers.size();
        listener->start(
            host, audio, queue, [this](const ToviMirrorInvite& invite) { offers.push_back(invite); },
            [this](std::shared_ptr<net::Connection> connection) { connected.push_back(std::move(connection)); },
            [this](const std::string& reason) { ended.push_back(reason); });
        // A start that fails ends the wait too, through the reason it reports. A failed ASSERT
        // here leaves only this helper; the test goes on.
        ASSERT_TRUE(spin([&] { return offers.size() > offered || !ended.empty(); }));
    }

    Sharer& share(const ToviMirrorInvite& invite, const Bytes& key) {
        // Held by pointer so that its address stays the same when the vector grows: the state
        // handler and the returned reference both depend on it.
        auto sharer = std::make_unique<Sharer>();
        // The key is a separate argument, so a test can dial the right port with the wrong key.
        sharer->connection =
            net::Connection::make({invite.host, invite.port}, ToviMirrorInvite::parameters(key), thread);
        sharer->connection->setStateHandler(
            [states = &sharer->states](net::ConnectionState state, const std::optional<NetworkError>&) {
                states->push_back(state);
            });
        sharer->connection->start(queue);
        sharers.push_back(std::move(sharer));
        return *sharers.back();
    }

    // Declared first and so destroyed last, after the listener and the connections that were
    // started on it.
    ManualScheduler queue;
    std::shared_ptr<net::NetworkThread> thread;
    std::shared_ptr<ToviMirrorListener> listener;
    std::vector<ToviMirrorInvite> offers;
    std::vector<std::shared_ptr<net::Connection>> connected;
    std::vector<std::string> ended;
    std::vector<std::unique_ptr<Sharer>> sharers;
};

} // namespace

TEST(ToviMirrorListenerHost, RefusesAHostOutsideTheVPN) {
    ManualScheduler queue;
    auto listener = ToviMirrorListener::make();
    try {
        // Start throws on the calling thread before any handler is needed, so they can be null.
        // This test listens on nothing and therefore does without the fixture and its namespace.
        listener->start("192.168.1.5", false, queue, nullptr, nullptr, nullptr);
        FAIL() << "started";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::address_not_available);
    }
    EXPECT_TRUE(listener->isIdle());
}

TEST_F(ToviMirrorListenerTest, AVPNAddressNotOfThisMachineEndsWithTheError) {
    // In the same range as the listener's usual address but not assigned to lo. It passes the
    // check on the host, and the error comes later through the ended callback and not as an
    // exception.
    start("100.64.9.9");
    ASSERT_TRUE(spin([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<std::string>{NetworkError::posix(EADDRNOTAVAIL).description()});
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(listener->isIdle());
}

TEST_F(ToviMirrorListenerTest, AcceptsTheInvitedSharer) {
    start();
    ASSERT_EQ(offers.size(), 1u);
    const auto invite = offers.front();
    EXPECT_EQ(invite.host, tailV4);
    EXPECT_NE(invite.port, 0);
    EXPECT_EQ(invite.key.size(), 32u);
    EXPECT_TRUE(invite.supportsAudio);
    EXPECT_FALSE(invite.offersCameraRecording);
    // The text form must carry each field that the comparison looks at, or the invitation would
    // change on its way to the sharer.
    EXPECT_EQ(ToviMirrorInvite::fromText(invite.text()), invite);

    auto& sharer = share(invite, invite.key);
    // Both ends have to be up: the listener hands over its connection and the sharer sees ready at
    // separate moments.
    ASSERT_TRUE(spin([&] { return connected.size() == 1 && sharer.reached(net::ConnectionState::ready); }));
    EXPECT_EQ(listener->accepted(), connected.front());
    EXPECT_FALSE(listener->isWaiting());
    // 0x0303 is the number TLS 1.2 has on the wire.
    EXPECT_EQ(connected.front()->tlsMetadata()->version, 0x0303);
    EXPECT_TRUE(refusesSoon(invite)); // later connections find no listener
    EXPECT_EQ(listener->pendingCount(), 0u);

    sharer.connection->send(toBytes("frame"));
    std::optional<Bytes> got;
    // A minimum and maximum of five ask for the whole word in one delivery, even if it arrives in
    // pieces.
    connected.front()->receive(5, 5, [&](Bytes data, bool, const std::optional<NetworkError>&) { got = data; });
    ASSERT_TRUE(spin([&] { return got.has_value(); }));
    EXPECT_EQ(asText(*got), "frame");

    // The sharer goes away; the viewer cancels on the end of the stream and the listener ends once.
    sharer.connection->cancel();
    bool complete = false;
    connected.front()->receive(1, 4, [&](Bytes, bool isComplete, const std::optional<NetworkError>& error) {
        // The end can show as a completed stream or as an error, depending on how the sharer's
        // cancel arrives; either one will do.
        complete = isComplete || error;
        connected.front()->cancel();
    });
    ASSERT_TRUE(spin([&] { return complete && !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<std::string>{"廣播已結束"});
    EXPECT_TRUE(listener->isIdle());
    // Leaves time for a second report, which would make the counts below wrong.
    settle();
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(connected.size(), 1u);
}

TEST_F(ToviMirrorListenerTest, AWrongKeyIsRefusedAndTheRightOneStillAccepted) {
    start(tailV6, false);
    const auto invite = offers.front();
    EXPECT_EQ(invite.host, tailV6);
    EXPECT_FALSE(invite.supportsAudio);
    Bytes wrong = invite.key;
    // Flips one bit, so the key keeps its length and differs as little as possible.
    wrong[0] ^= 0x80;
    auto& intruder = share(invite, wrong);
    // Waits for both sides: the sharer has seen the refusal, and the listener has let go of the
    // failed handshake.
    ASSERT_TRUE(spin([&] { return intruder.ended() && listener->pendingCount() == 0; }));
    EXPECT_FALSE(intruder.reached(net::ConnectionState::ready));
    EXPECT_TRUE(connected.empty());
    // A failed handshake does not use up the invitation; the same port and key serve the next
    // sharer.
    EXPECT_TRUE(listener->isWaiting());

    auto& sharer = share(invite, invite.key);
    ASSERT_TRUE(spin([&] { return connected.size() == 1 && sharer.reached(net::ConnectionState::ready); }));
    listener->stop(); // calls nothing
    EXPECT_TRUE(listener->isIdle());
    settle();
    EXPECT_TRUE(ended.empty());
}

TEST_F(ToviMirrorListenerTest, AHandshakeThatTakesTooLongIsCancelled) {
    start();
    const auto invite = offers.front();
    // A bare TCP connection that never sends a byte, so its handshake cannot go forward.
    const int silent = dial(invite.host, invite.port);
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 1; }));
    // Virtual time: 7.9 s is just inside the limit of 8 s, and the 0.2 s further down bring it to
    // 8.1 s. The settle between them gives the network thread real time to act, so a close that
    // came too early would be noticed.
    queue.advance(Seconds(7.9));
    settle();
    EXPECT_EQ(listener->pendingCount(), 1u);
    EXPECT_FALSE(isClosed(silent));
    queue.advance(Seconds(0.2));
    EXPECT_TRUE(spin([&] { return listener->pendingCount() == 0 && isClosed(silent); }));
    EXPECT_TRUE(listener->isWaiting());
    EXPECT_TRUE(ended.empty());
    ::close(silent);
}

TEST_F(ToviMirrorListenerTest, AFifthConnectionInItsHandshakeIsCancelledAtOnce) {
    start();
    const auto invite = offers.front();
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) waiting.push_back(dial(invite.host, invite.port));
    // All four must be counted before the fifth dials, or it could be taken for one of them.
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 4; }));
    const int fifth = dial(invite.host, invite.port);
    // Virtual time has not moved, so the limit on handshakes cannot be what closes it.
    EXPECT_TRUE(spin([&] { return isClosed(fifth); }));
    EXPECT_EQ(listener->pendingCount(), 4u);
    for (const int fd : waiting) EXPECT_FALSE(isClosed(fd));
    ::close(fifth);

    // Once they give up, a sharer gets through again.
    for (const int fd : waiting) ::close(fd);
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 0; }));
    share(invite, invite.key);
    EXPECT_TRUE(spin([&] { return connected.size() == 1; }));
}

TEST_F(ToviMirrorListenerTest, OtherHandshakesAreCancelledWhenOneIsAccepted) {
    start();
    const auto invite = offers.front();
    // Holds a place among the pending handshakes without sending anything, so that accepting
    // another one has something to cancel.
    const int idle = dial(invite.host, invite.port);
    ASSERT_TRUE(spin([&] { return listener->pendingCount() == 1; }));
    share(invite, invite.key);
    ASSERT_TRUE(spin([&] { return connected.size() == 1; }));
    EXPECT_EQ(listener->pendingCount(), 0u);
    EXPECT_TRUE(spin([&] { return isClosed(idle); }));
    ::close(idle);
}

TEST_F(ToviMirrorListenerTest, TheInvitationRunsOut) {
    start();
    const auto invite = offers.front();
    // 119.9 s is just inside the limit of 120 s; the next step brings it to 120.1 s. No real
    // waiting is needed, because advance runs what has fallen due.
    queue.advance(Seconds(119.9));
    EXPECT_TRUE(ended.empty());
    queue.advance(Seconds(0.2));
    EXPECT_EQ(ended, std::vector<std::string>{"邀請已逾時"});
    EXPECT_TRUE(listener->isIdle());
    EXPECT_TRUE(refusesSoon(invite));
    settle();
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(ToviMirrorListenerTest, StartingAgainEndsTheOldSharerSilently) {
    start();
    const auto first = offers.front();
    auto& sharer = share(first, first.key);
    ASSERT_TRUE(spin([&] { return connected.size() == 1 && sharer.reached(net::ConnectionState::ready); }));

    start(tailV6, false);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_NE(offers[1].key, first.key); // a fresh key on every start
    bool over = false;
    // The old sharer learns of the new start only from its stream, so a read is left open to catch
    // the end or the error.
    sharer.connection->receive(1, 1, [&](Bytes, bool isComplete, const std::optional<NetworkError>& error) {
        over = isComplete || error;
    });
    EXPECT_TRUE(spin([&] { return over; }));
    settle();
    // The reason is kept back because the listener itself goes on: a report here would look like
    // the end of the new invitation.
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(connected.front()->state(), net::ConnectionState::cancelled);
    EXPECT_TRUE(listener->isWaiting());

    // The new start's deadline is its own; the old one is gone.
    queue.advance(Seconds(120.1));
    EXPECT_EQ(ended, std::vector<std::string>{"邀請已逾時"});
}

TEST_F(ToviMirrorListenerTest, TheStandardCommandLineClientConnects) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
    start();
    const auto invite = offers.front();
    // Another TLS implementation's client has to get in with the key as hex digits. The timeout
    // bounds it if it hangs, and its output is thrown away because the test judges by what the
    // listener receives.
    const std::string command = "printf hello | timeout 5 openssl s_client -brief -connect " + invite.host + ":" +
                                std::to_string(invite.port) + " -tls1_2 -cipher PSK-AES128-GCM-SHA256 -psk " +
                                hex(invite.key) + " -psk_identity 'Hutpdj Vrqa Sonafn' >/dev/null 2>&1";
    // system blocks until the client exits, so it runs on a thread of its own while this one pumps
    // the queue. That thread inherits the namespace and can reach the address. If an ASSERT
    // returns early, the future's destructor still waits for the client, while the command string
    // it uses is alive.
    auto client = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
    ASSERT_TRUE(spin([&] { return connected.size() == 1; }));
    std::optional<Bytes> got;
    connected.front()->receive(5, 5, [&](Bytes data, bool, const std::optional<NetworkError>&) { got = data; });
    ASSERT_TRUE(spin([&] { return got.has_value(); }));
    EXPECT_EQ(asText(*got), "hello");
    client.wait();
}

TEST_F(ToviMirrorListenerTest, DroppingTheListenerClosesItsPort) {
    start();
    const auto invite = offers.front();
    // No stop comes first: destroying the listener must be enough to close the port, and it must
    // do so without reporting an end.
    listener.reset();
    EXPECT_TRUE(refusesSoon(invite));
    EXPECT_TRUE(ended.empty());
}
