// A live session moving between two real links: the client in one network namespace, the
// reference host in another, joined by two veth pairs, veth0 marked wired and veth1 Wi-Fi by the
// interface catalog's override. The host listens on both with one launch ID and records what
// arrives on which connection. Needs root (label netns); skipped without it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "connect/SessionTLS.h"
#include "session/PathMover.h"
#include "session/SessionLink.h"
#include "session/StreamClient.h"
#include "support/ClientFixture.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/net/PathMonitor.h"
#include "tovi/session/InputEvent.h"

namespace tovi {
namespace {

using K = StreamMessageKind;

bool spinUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct Key {
    int connection;
    double at;
    std::int64_t usage;
};

struct PathMoveNetnsTest : ::testing::Test {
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

TEST_F(PathMoveNetnsTest, CableUpIsAFencedMoveAndCableDownAnImmediateOneWithEveryKeyOnceInOrder) {
    ASSERT_TRUE(enterClientSide());
    setenv("TOVI_INTERFACE_KINDS", "veth0=wired,veth1=wifi", 1);
    int argc = 1;
    char name[8] = "moves";
    char* argv[1] = {name};
    QCoreApplication app(argc, argv);
    auto host = startHost({});
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto session = connectOverWifi((*key)[1].str());
    auto& client = *session.client;
    EXPECT_EQ(client.routeName().toStdString(), "wifi");
    std::int64_t usage = 1;
    for (; usage <= 3; ++usage) type(client, usage);

    usage = cableMove(client, session.first, usage);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.routeName().toStdString(), "wired");
    const auto cable = client.link().current();
    const auto lastOnCable = usage - 1;
    ASSERT_TRUE(spinUntil([&] { return client.activeName() != "none" && !client.activeName().isEmpty(); }, 3));
    const auto shown = client.activeName();

    // The cable goes away and leaves the listing: the path monitor's report moves the session to
    // Wi-Fi at once, everything typed meanwhile held and sent there.
    ASSERT_TRUE(sh("ip -n " + clientSide + " link set veth0 down"));
    client.setMacs({row(false)});
    // Until the path monitor reports the loss, keys still go onto the dead cable; typing resumes
    // once the move has begun.
    ASSERT_TRUE(spinUntil([&] { return client.mover().moving() || client.link().current() != cable; }, 3));
    usage = typeUntil(client, usage, [&] { return client.link().current() != cable && !client.mover().moving(); }, 6);
    ASSERT_NE(client.link().current(), cable) << "moved back to Wi-Fi";
    for (int i = 0; i < 3; ++i) type(client, usage++);
    EXPECT_EQ(client.routeName().toStdString(), "wifi");
    spinUntil([] { return false; }, 1.0);
    ASSERT_TRUE(host.stop());

    const auto ping = fencePing();
    ASSERT_TRUE(ping) << "the fence's nonce ping reached the host";
    auto typed = keys();
    std::stable_sort(typed.begin(), typed.end(), [](const Key& a, const Key& b) { return a.at < b.at; });
    std::vector<std::int64_t> order;
    for (const auto& k : typed) order.push_back(k.usage);
    std::vector<std::int64_t> expected(static_cast<std::size_t>(usage - 1));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(order, expected) << "every key once, in order, across three connections";
    std::set<int> connections;
    for (const auto& k : typed) {
        connections.insert(k.connection);
        if (k.connection != ping->first && k.usage <= lastOnCable) {
            EXPECT_GE(k.at, ping->second) << "key " << k.usage << " queued behind the fence until the pong";
        }
    }
    EXPECT_EQ(connections.size(), 3u) << "keys went out on Wi-Fi, the cable and Wi-Fi again";
    EXPECT_EQ(typed.back().connection, *connections.rbegin()) << "the last keys on the last connection";
    // The new connection's host either shows the same source already or is asked for it again.
    EXPECT_EQ(client.activeName(), shown);
}

TEST_F(PathMoveNetnsTest, AWithheldPongHoldsTheQueueForThreeSeconds) {
    ASSERT_TRUE(enterClientSide());
    setenv("TOVI_INTERFACE_KINDS", "veth0=wired,veth1=wifi", 1);
    int argc = 1;
    char name[8] = "moves";
    char* argv[1] = {name};
    QCoreApplication app(argc, argv);
    auto host = startHost({"--pong-delay", "20000"});
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto session = connectOverWifi((*key)[1].str());
    cableMove(*session.client, session.first, 1);
    spinUntil([] { return false; }, 3.5);
    ASSERT_TRUE(host.stop());
    const auto ping = fencePing();
    ASSERT_TRUE(ping);
    int afterFence = 0;
    for (const auto& k : keys())
        if (k.connection != ping->first) {
            ++afterFence;
            EXPECT_GE(k.at, ping->second + 2.9) << "released only by the 3.0 s limit";
        }
    EXPECT_GT(afterFence, 0);
}

TEST_F(PathMoveNetnsTest, AnotherLaunchOnTheCableIsRefused) {
    ASSERT_TRUE(enterClientSide());
    setenv("TOVI_INTERFACE_KINDS", "veth0=wired,veth1=wifi", 1);
    int argc = 1;
    char name[8] = "moves";
    char* argv[1] = {name};
    QCoreApplication app(argc, argv);
    // Two runs of the host with one key: one on Wi-Fi, another (a new launch ID) on the cable.
    const std::string state = folder + "/host-state";
    std::vector<std::string> base = {"netns", "exec", hostSide, std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost",
                                     "--open-door", "--size", "160x96", "--state", state};
    auto wifiArgs = base;
    wifiArgs.insert(wifiArgs.end(), {"--listen", "[::]:7455"});
    testing::Program first(wifiArgs, "/usr/sbin/ip");
    const auto key = first.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto cableArgs = base;
    cableArgs.insert(cableArgs.end(), {"--listen", cableHost + ":7456"});
    testing::Program second(cableArgs, "/usr/sbin/ip");
    ASSERT_TRUE(second.await(std::regex("listening on")));

    auto session = connectOverWifi((*key)[1].str());
    auto& client = *session.client;
    ASSERT_TRUE(sh("ip -n " + clientSide + " link set veth0 up"));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(client.mover().startMove(net::Endpoint{cableHost, 7456}, MoveKind::toCable, std::nullopt));
    spinUntil([&] { return !client.mover().moving(); }, 6);
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("path: move refused: Test Mac there is another Mac, or another launch of Velnor Tovi"),
              std::string::npos)
        << printed;
    EXPECT_EQ(client.link().current(), session.first);
    EXPECT_TRUE(client.connected());
}


// --- Away from home, then home: the session was opened over the Wi-Fi link's IPv4 address,
// standing for a VPN, and the Mac is then listed at home on the cable.

struct HomeMoveNetnsTest : PathMoveNetnsTest {
    const std::string awayHost = "10.82." + subnet + ".2";

    struct Away {
        std::unique_ptr<StreamClient> client;
        ConnectionRef away;
        std::string macID;
    };
    // The away dial's winner, opened and verified here, adopted by the session.
    Away adoptAway(const std::string& pin) {
        auto environment = SessionEnvironment::desktop();
        auto identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        environment.identity = identity;
        environment.settingsFile = folder + "/tovi.conf";
        auto network = environment.network;
        const auto key = *Base64URL::decode(pin);
        Away a{std::make_unique<StreamClient>(std::move(environment)), nullptr, MacID::make(key)};
        SavedMac saved;
        saved.macID = a.macID;
        saved.fingerprint = pin;
        saved.name = "Test Mac";
        a.client->setSavedMacs({saved});

        auto parameters = SessionTLS::sessionParameters(*identity, DiscoveryPolicy::HomeTrust::saved(key), false, {});
        a.away = NetConnectionFactory().make(net::Endpoint{awayHost, 7456},
                                             std::move(std::get<ConnectionParameters>(parameters)));
        auto opened = std::make_shared<std::atomic<bool>>(false);
        a.away->setStateHandler([opened](net::ConnectionState state, const std::optional<NetworkError>&) {
            if (state == net::ConnectionState::ready) *opened = true;
        });
        a.away->start(*network);
        EXPECT_TRUE(spinUntil([&] { return opened->load(); }, 10)) << "the away path opened";
        tovi::Session session;
        session.route = SessionRoute{RemoteRoute{RemoteRoute::Kind::vpn, "Office"}};
        session.macID = a.macID;
        session.why = DialReason::tap;
        a.client->adopt(a.away, session, "Test Mac");
        EXPECT_TRUE(spinUntil([&] { return a.client->connected(); }, 10));
        // The description the host sent right after its window list.
        EXPECT_TRUE(spinUntil([&] { return a.client->mover().record().homeInfo.latest.has_value(); }, 5));
        return a;
    }
    FoundMac homeRow(const std::string& macID) const {
        auto mac = row(true);
        mac.macID = macID;
        mac.door = DiscoveryPolicy::HomeDoor::pairingRequired;
        return mac;
    }
    testing::Program startHomeHost(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"netns", "exec", hostSide, std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost",
                                              "--listen", "[::]:7455", "--listen", awayHost + ":7456", "--open-door",
                                              "--size", "160x96", "--record", record};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return testing::Program(arguments, "/usr/sbin/ip");
    }
    void enter(std::unique_ptr<QCoreApplication>& app) {
        ASSERT_TRUE(enterClientSide());
        setenv("TOVI_INTERFACE_KINDS", "veth0=wired,veth1=wifi", 1);
        ASSERT_TRUE(sh("ip -n " + clientSide + " link set veth0 up"));
        static int argc = 1;
        static char name[8] = "moves";
        static char* argv[1] = {name};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
};

TEST_F(HomeMoveNetnsTest, AnAwaySessionMovesHomeToTheSameMacWithEveryKeyOnceInOrder) {
    std::unique_ptr<QCoreApplication> app;
    enter(app);
    auto host = startHomeHost({});
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto a = adoptAway((*key)[1].str());
    auto& client = *a.client;
    EXPECT_FALSE(client.session()->route.isHome());
    std::int64_t usage = 1;
    for (; usage <= 3; ++usage) type(client, usage);

    client.setMacs({homeRow(a.macID)}); // the browser finds the saved Mac at home
    usage = typeUntil(client, usage, [&] { return client.link().current() != a.away && !client.mover().moving(); }, 8);
    ASSERT_NE(client.link().current(), a.away) << "moved home";
    for (int i = 0; i < 3; ++i) type(client, usage++);
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(client.session()->route.isHome());
    EXPECT_EQ(client.routeName().toStdString(), "wired");
    spinUntil([] { return false; }, 1.0);
    ASSERT_TRUE(host.stop());

    auto typed = keys();
    std::stable_sort(typed.begin(), typed.end(), [](const Key& x, const Key& y) { return x.at < y.at; });
    std::vector<std::int64_t> order;
    std::set<int> connections;
    for (const auto& k : typed) {
        order.push_back(k.usage);
        connections.insert(k.connection);
    }
    std::vector<std::int64_t> expected(static_cast<std::size_t>(usage - 1));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(order, expected) << "every key once, in order, away and at home";
    EXPECT_EQ(connections.size(), 2u);
    ASSERT_TRUE(fencePing()) << "a fenced hand-over";
}

TEST_F(HomeMoveNetnsTest, ADescriptionOlderThanTheAwaySessionsIsRefused) {
    std::unique_ptr<QCoreApplication> app;
    enter(app);
    auto host = startHomeHost({"--later-mac-info-age", "60"});
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto a = adoptAway((*key)[1].str());
    auto& client = *a.client;
    ::testing::internal::CaptureStdout();
    client.setMacs({homeRow(a.macID)});
    ASSERT_TRUE(spinUntil([&] { return client.mover().moving().has_value(); }, 4)) << "a move home started";
    spinUntil([&] { return !client.mover().moving(); }, 6);
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("remote: move home refused: the home door's kind 18 is not this Mac's, or older than "
                           "this session's"),
              std::string::npos)
        << printed;
    EXPECT_EQ(client.link().current(), a.away) << "the away session carries on";
    EXPECT_TRUE(client.connected());
    EXPECT_FALSE(client.session()->route.isHome());
    ASSERT_TRUE(host.stop());
}

} // namespace
} // namespace tovi
