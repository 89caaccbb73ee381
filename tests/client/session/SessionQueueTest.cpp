// A session torn down while something else still holds one of its real connections (a task on
// another queue, say): the connection keeps the session's network queue until it goes, so its
// late report reaches a live queue and nothing of the session; then the queue goes with it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "session/SessionLink.h"
#include "session/StreamClient.h"
#include "testing/MemoryKeyStore.h"

namespace tovi {
namespace {

using namespace std::chrono_literals;

// A loopback listener that takes connections into its backlog and never answers them.
struct SilentListener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;
    SilentListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd); }
    // Takes the waiting connection and closes it at once.
    bool dropOne() const {
        const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) return false;
        ::close(accepted);
        return true;
    }
};

TEST(SessionQueue, AConnectionHeldPastItsSessionKeepsTheSessionsQueueUntilItGoes) {
    SilentListener listener;
    ASSERT_NE(listener.port, 0);
    auto network = std::make_shared<ThreadScheduler>("orrel.net");
    const std::weak_ptr<Scheduler> watch = network;
    SessionEnvironment environment;
    environment.main = std::make_shared<ManualScheduler>();
    environment.network = std::move(network);
    environment.connections = std::make_shared<NetConnectionFactory>();
    environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
    environment.wallClock = [] { return 1000.0; };
    environment.mediaClock = [] { return 50.0; };
    auto client = std::make_unique<StreamClient>(std::move(environment));
    ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.1", listener.port}, "Studio", false, std::nullopt, std::nullopt,
                                DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), HomeRow{"address", false, {}, true}));
    auto held = client->link().current();
    ASSERT_TRUE(held);

    client.reset();
    EXPECT_FALSE(watch.expired()) << "the held connection keeps the session's queue";
    std::atomic<bool> ended{false};
    held->setStateHandler([&](net::ConnectionState state, const std::optional<NetworkError>&) {
        if (state == net::ConnectionState::failed || state == net::ConnectionState::waiting) ended = true;
    });
    ASSERT_TRUE(listener.dropOne());
    for (int i = 0; i < 500 && !ended; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ended) << "the late report ran on the kept queue";

    held.reset();
    for (int i = 0; i < 500 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(watch.expired()) << "the queue goes with the last connection";
}

} // namespace
} // namespace tovi
