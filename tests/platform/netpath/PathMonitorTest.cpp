// The monitor in a network namespace of its own: links and addresses come and go by `ip`.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tovi/net/PathMonitor.h"

using namespace tovi;
using namespace std::chrono_literals;

namespace {

// Runs the queue by hand between looks, since the reports are delivered through it. Gives up after
// 300 rounds of 10 ms, about 3 s.
bool waitFor(ManualScheduler& queue, const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
        queue.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool hasInterface(const net::Path& path, const std::string& name) {
    for (const auto& interface : path.interfaces) {
        if (interface.name == name) return true;
    }
    return false;
}

} // namespace

TEST(PathMonitor, ReportsLinksAndAddressesAsTheyChange) {
    // Each test case runs as its own process: moving this one into a fresh namespace touches nothing else.
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot make a network namespace (unshare: " << std::strerror(errno) << ")";
    // Set before the monitor exists, so that the veth link made below is described as a cable.
    setenv("TOVI_INTERFACE_KINDS", "tpm0=cable", 1);
    ManualScheduler queue;
    std::vector<net::Path> seen;
    auto monitor = net::makeNetlinkPathMonitor();
    monitor->start(queue, [&](const net::Path& path) { seen.push_back(path); });
    // The first path comes without any link change. It must be there before going on, because the
    // later conditions call seen.back().
    ASSERT_TRUE(waitFor(queue, [&] { return !seen.empty(); }));
    EXPECT_FALSE(seen.back().satisfied) << "a fresh namespace has only a downed loopback";

    // A veth end has carrier only while its peer is up too, so both ends are raised.
    ASSERT_EQ(std::system("ip link add tpm0 type veth peer name tpm1 && ip addr add 10.9.0.1/24 dev tpm0 && "
                          "ip link set tpm1 up && ip link set tpm0 up"),
              0);
    // Waits for a state and not for a number of reports, as these commands make several changes
    // and may cause paths in between.
    ASSERT_TRUE(waitFor(queue, [&] { return seen.back().satisfied && hasInterface(seen.back(), "tpm0"); }));
    for (const auto& interface : seen.back().interfaces) {
        if (interface.name != "tpm0") continue;
        EXPECT_EQ(interface.kind, net::InterfaceKind::wiredEthernet);
        EXPECT_TRUE(interface.cableHardware);
    }
    // Gathered over the whole list, because the link may carry an IPv6 address as well.
    bool sawAddress = false;
    for (const auto& address : seen.back().addresses) {
        sawAddress = sawAddress || (address.interface == "tpm0" && address.address == Bytes{10, 9, 0, 1} && address.prefix == 24);
    }
    EXPECT_TRUE(sawAddress);

    // Deleting one end removes its peer, which leaves just the downed loopback again.
    ASSERT_EQ(std::system("ip link del tpm0"), 0);
    ASSERT_TRUE(waitFor(queue, [&] { return !hasInterface(seen.back(), "tpm0"); }));
    EXPECT_FALSE(seen.back().satisfied);

    monitor->cancel();
    // Taken right after cancel(), so a report still waiting in the queue would also be caught by
    // the last check.
    const auto count = seen.size();
    ASSERT_EQ(std::system("ip link add tpm2 type veth peer name tpm3 && ip addr add 10.9.1.1/24 dev tpm2 && ip link set tpm3 up && ip link set tpm2 up"), 0);
    // No event marks the absence of a report, so a late one gets a fixed time to arrive before the
    // queue runs.
    std::this_thread::sleep_for(50ms);
    queue.runPending();
    EXPECT_EQ(seen.size(), count) << "nothing is reported after cancel()";
}
