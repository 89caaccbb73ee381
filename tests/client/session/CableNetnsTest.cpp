// The cable on real links: two namespaces joined by a veth named like a USB network link (usb0,
// link-local addresses only) and by a second veth on a routed subnet (eth7). The interface
// catalog's override marks both as USB hardware, since a veth has no bus: only the addresses
// tell them apart. The reference host listens on both. A session over usb0 runs over the cable;
// one over eth7, or at an IPv4 address, does not; an ask over usb0 pairs without a code, and
// over eth7 it cannot.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "connect/PairingFlows.h"
#include "connect/SavedMacs.h"
#include "session/StreamClient.h"
#include "support/Program.h"
#include "support/SpinUntil.h"
#include "testing/MemoryKeyStore.h"
#include "tovi/core/Base64URL.h"
#include "tovi/net/PathMonitor.h"

namespace tovi::testing {
namespace {

bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct CableNetns : ::testing::Test {
    const std::string tag = std::to_string(::getpid() % 100000);
    const std::string clientSide = "tcbc" + tag, hostSide = "tcbh" + tag;
    const std::string subnet = "10.84." + std::to_string(::getpid() % 200 + 20);
    std::string folder = (std::filesystem::temp_directory_path() / ("tovi-cable-" + tag)).string();
    std::unique_ptr<QCoreApplication> app;
    bool made = false;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        if (!sh("ip netns add " + clientSide)) GTEST_SKIP() << "cannot make network namespaces";
        made = true;
        ASSERT_TRUE(sh("ip netns add " + hostSide));
        const std::string c = "ip -n " + clientSide + " ", h = "ip -n " + hostSide + " ";
        ASSERT_TRUE(sh(c + "link set lo up") && sh(h + "link set lo up"));
        // The cable: link-local only (IPv6, and the IPv4 a cable's autoconfiguration gives).
        ASSERT_TRUE(sh("ip link add usb0 netns " + clientSide + " type veth peer name hu0 netns " + hostSide));
        ASSERT_TRUE(sh(c + "-6 addr add fe80::10/64 dev usb0 nodad") && sh(c + "addr add 169.254.40.1/16 dev usb0"));
        ASSERT_TRUE(sh(h + "-6 addr add fe80::2/64 dev hu0 nodad") && sh(h + "addr add 169.254.40.2/16 dev hu0"));
        // A wired network with a routable address.
        ASSERT_TRUE(sh("ip link add eth7 netns " + clientSide + " type veth peer name he7 netns " + hostSide));
        ASSERT_TRUE(sh(c + "-6 addr add fe80::11/64 dev eth7 nodad") && sh(c + "addr add " + subnet + ".1/24 dev eth7"));
        ASSERT_TRUE(sh(h + "-6 addr add fe80::2/64 dev he7 nodad") && sh(h + "addr add " + subnet + ".2/24 dev he7"));
        for (const auto& link : {"usb0", "eth7"}) ASSERT_TRUE(sh(c + "link set " + link + " up"));
        for (const auto& link : {"hu0", "he7"}) ASSERT_TRUE(sh(h + "link set " + link + " up"));
        std::filesystem::create_directories(folder);
        setenv("TOVI_INTERFACE_KINDS", "usb0=cable,eth7=cable", 1);
    }
    void TearDown() override {
        app.reset();
        unsetenv("TOVI_INTERFACE_KINDS");
        if (!made) return;
        sh("ip netns del " + clientSide);
        sh("ip netns del " + hostSide);
        std::filesystem::remove_all(folder);
    }
    // Moves this (still single-threaded) process into the client's namespace, then makes the
    // application: every thread from now on opens its sockets there.
    void enter() {
        const int fd = ::open(("/run/netns/" + clientSide).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        ASSERT_TRUE(entered);
        static int argc = 1;
        static char name[8] = "cable";
        static char* argv[1] = {name};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    Program startHost(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"netns", "exec", hostSide, std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost",
                                              "--listen", "[::]:7455", "--size", "160x96",
                                              "--name", "Cable Mac", "--state", folder + "/host"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Program(arguments, "/usr/sbin/ip");
    }
    std::unique_ptr<StreamClient> makeClient() {
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<MemoryKeyStore>());
        environment.settingsFile = folder + "/tovi.conf";
        return std::make_unique<StreamClient>(std::move(environment));
    }
    static bool connectTo(StreamClient& client, const std::string& host, const Bytes& pin) {
        return client.connect(net::Endpoint{host, 7455}, "Cable Mac", false, std::nullopt, std::nullopt,
                              DiscoveryPolicy::HomeTrust::saved(pin), HomeRow{"network:Cable Mac", false, {}, true});
    }
    static Bytes pinOf(Program& host) {
        const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        if (!key) return {};
        return Base64URL::decode((*key)[1].str()).value_or(Bytes{});
    }
};

TEST_F(CableNetns, OnlyTheSessionOverTheUsbLinkRunsOverTheCable) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto host = startHost({"--open-door"});
    const auto pin = pinOf(host);
    ASSERT_EQ(pin.size(), 32u);
    struct Case {
        std::string host;
        bool cable;
    };
    const Case cases[] = {
        {"fe80::2%usb0", true},
        {"fe80::2%eth7", false},     // USB hardware too, but on a routed network
        {subnet + ".2", false},      // an IPv4 address is never the cable
        {"169.254.40.2", false},     // not even the cable's own IPv4 link-local address
    };
    for (const auto& c : cases) {
        auto client = makeClient();
        ASSERT_TRUE(connectTo(*client, c.host, pin)) << c.host;
        ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10)) << c.host;
        EXPECT_EQ(client->routeName().toStdString(), "wired") << c.host;
        EXPECT_EQ(client->overCable(), c.cable) << c.host;
        client->disconnectFromMac();
        EXPECT_FALSE(client->overCable()) << "the flag goes with the session";
    }
    ASSERT_TRUE(host.stop());
}

TEST_F(CableNetns, AnAddressGainedOnTheUsbLinkUnmakesTheCableUnderARunningSession) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto host = startHost({"--open-door"});
    const auto pin = pinOf(host);
    ASSERT_EQ(pin.size(), 32u);
    auto client = makeClient();
    client->startPathMonitor(net::makeNetlinkPathMonitor());
    ASSERT_TRUE(connectTo(*client, "fe80::2%usb0", pin));
    ASSERT_TRUE(spinUntil([&] { return client->connected() && client->overCable(); }, 10));
    // A router on that link hands out an address: a network now, not the cable.
    ASSERT_TRUE(sh("ip -n " + clientSide + " addr add 192.168.77.1/24 dev usb0"));
    EXPECT_TRUE(spinUntil([&] { return !client->overCable(); }, 5));
    ASSERT_TRUE(sh("ip -n " + clientSide + " addr del 192.168.77.1/24 dev usb0"));
    EXPECT_TRUE(spinUntil([&] { return client->overCable(); }, 5));
    EXPECT_TRUE(client->connected()) << "the session itself went on throughout";
    EXPECT_EQ(client->routeName().toStdString(), "wired");
    ASSERT_TRUE(host.stop());
}

TEST_F(CableNetns, AnAskOverTheUsbLinkPairsWithoutACodeAndOverAnotherLinkCannot) {
    ASSERT_NO_FATAL_FAILURE(enter());
    // The host accepts an ask that claims the cable; anything else gets its ordinary answer.
    auto host = startHost({"--pair-answer", "cable,cable"});
    ASSERT_TRUE(host.await(std::regex("listening on")));

    const auto ask = [](const std::string& at) {
        HomeAsk out;
        out.target = HomeDialer::Target{net::Endpoint{at, 7455}, std::nullopt, false, "network:Cable Mac", "Cable Mac"};
        out.name = "Cable Mac";
        out.cableRow = true;
        return out;
    };
    {
        auto client = makeClient();
        client->pairing().startAsk(ask("fe80::2%eth7"), false);
        ASSERT_TRUE(spinUntil([&] {
            const auto& asked = client->pairing().homeAsk();
            return !asked || asked->phase == HomeAsk::Phase::shown;
        }, 20));
        EXPECT_TRUE(client->savedMacs().empty()) << "no cable, no pairing without a code";
        EXPECT_EQ(client->status().toStdString().find("over the cable."), std::string::npos) << client->status().toStdString();
        client->pairing().cancelHomeAsk(true);
    }
    auto client = makeClient();
    client->pairing().startAsk(ask("fe80::2%usb0"), false);
    ASSERT_TRUE(spinUntil([&] { return !client->savedMacs().empty(); }, 20)) << client->status().toStdString();
    EXPECT_EQ(client->savedMacs()[0].method, std::string(SavedMac::methodCable));
    EXPECT_TRUE(spinUntil([&] { return client->status().toStdString() == "Paired with Cable Mac over the cable."; }, 5))
        << client->status().toStdString();
    // The session it opens runs over the cable too.
    EXPECT_TRUE(spinUntil([&] { return client->connected() && client->overCable(); }, 15)) << client->status().toStdString();
    ASSERT_TRUE(host.stop());
}

} // namespace
} // namespace tovi::testing
