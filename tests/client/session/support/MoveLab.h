#pragma once

// Two network namespaces joined by two veth pairs: the client in one, the reference host in the
// other, veth0 marked wired and veth1 Wi-Fi by the interface catalog's override. The host's one
// link-local address fe80::2 is reached over either link by its scope; the host records what
// arrives on which connection. Needs root (label netns); the fixture skips without it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <numeric>
#include <regex>
#include <set>

#include "connect/SessionTLS.h"
#include "session/PathMover.h"
#include "session/SessionLink.h"
#include "session/StreamClient.h"
#include "support/SpinUntil.h"
#include "support/ClientFixture.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/net/PathMonitor.h"
#include "tovi/session/InputEvent.h"

namespace tovi::testing {

using K = StreamMessageKind;


inline bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The reference host's Mac, saved for away use at `host` over the VPN ("Office").
inline SavedMac awaySavedMac(const std::string& pin, const std::string& host) {
    SavedMac saved;
    saved.macID = MacID::make(*Base64URL::decode(pin));
    saved.fingerprint = pin;
    saved.name = "Test Mac";
    saved.remotePort = 7456;
    saved.addresses = {MacAddress{host, std::nullopt, std::string(MacAddress::vpn), "Office"}};
    return saved;
}

struct Key {
    int connection;
    double at;
    std::int64_t usage;
};

struct MoveLab : ::testing::Test {
    const std::string tag = std::to_string(::getpid() % 100000);
    const std::string clientSide = "tmvc" + tag, hostSide = "tmvh" + tag;
    const std::string subnet = std::to_string(::getpid() % 200 + 20);
    const std::string cableHost = "10.81." + subnet + ".2";
    std::string folder = (std::filesystem::temp_directory_path() / ("tovi-moves-" + tag)).string();
    std::string record = folder + "/record.jsonl";
    bool made = false;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        if (!sh("ip netns add " + clientSide)) GTEST_SKIP() << "cannot make network namespaces";
        made = true;
        ASSERT_TRUE(sh("ip netns add " + hostSide));
        const std::string c = "ip -n " + clientSide + " ", h = "ip -n " + hostSide + " ";
        ASSERT_TRUE(sh(c + "link set lo up") && sh(h + "link set lo up"));
        for (const auto& [index, net] : std::map<int, std::string>{{0, "10.81."}, {1, "10.82."}}) {
            const auto mine = "veth" + std::to_string(index), theirs = "hv" + std::to_string(index);
            ASSERT_TRUE(sh("ip link add " + mine + " netns " + clientSide + " type veth peer name " + theirs +
                           " netns " + hostSide));
            ASSERT_TRUE(sh(c + "addr add " + net + subnet + ".1/24 dev " + mine));
            ASSERT_TRUE(sh(h + "addr add " + net + subnet + ".2/24 dev " + theirs));
            // The Mac's one link-local address, reached over either link by its scope.
            ASSERT_TRUE(sh(c + "-6 addr add fe80::1" + std::to_string(index) + "/64 dev " + mine + " nodad"));
            ASSERT_TRUE(sh(h + "-6 addr add fe80::2/64 dev " + theirs + " nodad"));
            ASSERT_TRUE(sh(h + "link set " + theirs + " up"));
        }
        ASSERT_TRUE(sh(c + "link set veth1 up")); // Wi-Fi first; the cable comes up later
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        if (!made) return;
        sh("ip netns del " + clientSide);
        sh("ip netns del " + hostSide);
        std::filesystem::remove_all(folder);
    }
    // Moves this (still single-threaded) process into the client's namespace: every thread made
    // from now on, the connection layer's included, opens its sockets there.
    bool enterClientSide() {
        const int fd = ::open(("/run/netns/" + clientSide).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        return entered;
    }
    // Enters the client's namespace with the links' kinds ("veth0=wired,veth1=wifi") and starts
    // the Qt application there.
    std::unique_ptr<QCoreApplication> qtApp;
    void enterWith(const char* kinds) {
        ASSERT_TRUE(enterClientSide());
        setenv("TOVI_INTERFACE_KINDS", kinds, 1);
        static int argc = 1;
        static char name[8] = "netns";
        static char* argv[1] = {name};
        qtApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    // A link just brought up is reported running only once the kernel's link watch catches up (up
    // to a second later), and its own addresses are tentative for a while; a session opened over it
    // before then finds it not viable at its first ping and moves away at once.
    bool settled(const std::string& link) const {
        const std::string in = "ip -n " + clientSide + " ";
        return spinUntil(
            [&] {
                return sh(in + "link show " + link + " | grep -q 'state UP'") &&
                       sh("test -z \"$(" + in + "-6 addr show dev " + link + " tentative)\"");
            },
            10);
    }
    testing::Program startHost(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"netns", "exec", hostSide, std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost",
                                              "--listen", "[::]:7455", "--open-door", "--size", "160x96", "--fps", "30",
                                              "--record", record};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return testing::Program(arguments, "/usr/sbin/ip");
    }
    static void type(StreamClient& client, std::int64_t usage) {
        client.sendRecord(K::input, InputEvent{InputEvent::Key{static_cast<std::uint16_t>(usage), true, 0}});
    }
    std::vector<Key> keys() const {
        std::vector<Key> found;
        for (const auto& line : testing::hostRecord(record))
            if (line["kind"] == "input" && line["payload"].contains("key"))
                found.push_back({line["connection"].get<int>(), line["receivedAt"].get<double>(),
                                 line["payload"]["key"]["hidUsage"].get<std::int64_t>()});
        return found;
    }
    // The record's fence ping: its connection and arrival.
    std::optional<std::pair<int, double>> fencePing() const {
        for (const auto& line : testing::hostRecord(record))
            if (line["kind"] == "ping" && line["length"] == 8)
                return std::pair{line["connection"].get<int>(), line["receivedAt"].get<double>()};
        return std::nullopt;
    }

    struct Session {
        std::unique_ptr<StreamClient> client;
        ConnectionRef first;
    };
    // The Mac's row as the browser lists it: on Wi-Fi, and on the cable while that is up.
    static FoundMac row(bool cable) {
        FoundMac mac;
        mac.name = "Test Mac";
        mac.endpoint = net::Endpoint{"fe80::2", 7455};
        mac.wifi = net::describeInterface("veth1");
        if (cable) mac.wired = net::describeInterface("veth0");
        return mac;
    }
    // Connected over Wi-Fi, following the device's path.
    Session connectOverWifi(const std::string& pin) {
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        environment.settingsFile = folder + "/tovi.conf";
        Session s{std::make_unique<StreamClient>(std::move(environment)), nullptr};
        s.client->startPathMonitor(net::makeNetlinkPathMonitor());
        EXPECT_TRUE(s.client->connect(net::Endpoint{"fe80::2%veth1", 7455}, "Test Mac", false, std::nullopt,
                                      std::nullopt, DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode(pin)),
                                      HomeRow{"network:Test Mac", false, {}, true}));
        EXPECT_TRUE(spinUntil([&] { return s.client->connected(); }, 10));
        s.client->setMacs({row(false)});
        s.first = s.client->link().current();
        return s;
    }
    // Types one key every 20 ms until `done` (or `seconds` pass); returns the next usage.
    static std::int64_t typeUntil(StreamClient& client, std::int64_t usage, const std::function<bool()>& done,
                                  double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            type(client, usage++);
            spinUntil([] { return false; }, 0.02);
        }
        return usage;
    }
    // The cable comes up and the browser lists the Mac there too: the session moves onto it by
    // itself, behind a fence; keys are typed all along. Returns the next usage.
    std::int64_t cableMove(StreamClient& client, const ConnectionRef& wifi, std::int64_t usage) {
        EXPECT_TRUE(sh("ip -n " + clientSide + " link set veth0 up"));
        client.setMacs({row(true)});
        usage = typeUntil(client, usage, [&] { return client.link().current() != wifi && !client.mover().moving(); }, 8);
        EXPECT_NE(client.link().current(), wifi) << "moved onto the cable";
        for (int i = 0; i < 3; ++i) type(client, usage++);
        return usage;
    }
};

} // namespace tovi::testing
