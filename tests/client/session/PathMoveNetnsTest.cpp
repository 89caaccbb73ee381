// A live session moving between two real links by itself: onto the cable behind a fence as it
// comes up, back to Wi-Fi at once as it goes down, with every key once and in order.

#include "support/MoveLab.h"

namespace tovi::testing {
namespace {

using PathMoveNetnsTest = MoveLab;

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
    // The move's fence stands until the Mac echoes its nonce on Wi-Fi; only then do the keys typed
    // meanwhile leave on the cable. Taken down before that, the cable would carry none of them
    // (the immediate move back sends them on Wi-Fi, which is right, but not this case).
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto sent = keys();
            return std::any_of(sent.begin(), sent.end(), [&](const Key& k) { return k.usage == lastOnCable; });
        },
        5))
        << "the keys typed on the cable reached the host";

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


} // namespace
} // namespace tovi::testing
