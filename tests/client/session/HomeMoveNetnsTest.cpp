// An away session coming home over a real link: the same Mac with a fresh signed description
// takes it over; an older description is refused.

#include "support/MoveLab.h"

namespace tovi::testing {
namespace {

// --- Away from home, then home: the session was opened over the Wi-Fi link's IPv4 address,
// standing for a VPN, and the Mac is then listed at home on the cable.

struct HomeMoveNetnsTest : MoveLab {
    // The host listens here on port 7456 and adoptAway dials the same pair, so the two places have
    // to be changed together.
    const std::string awayHost = "10.82." + subnet + ".2";

    struct Away {
        std::unique_ptr<StreamClient> client;
        // Kept beside the client for comparison: as long as link().current() is this connection,
        // the session has not moved.
        ConnectionRef away;
        std::string macID;
    };
    // The away dial's winner, opened and verified here, adopted by the session.
    Away adoptAway(const std::string& pin) {
        // Needs a running host, as it dials at once, and takes the pin in the text form the host
        // prints.
        auto environment = SessionEnvironment::desktop();
        auto identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        environment.identity = identity;
        environment.settingsFile = folder + "/tovi.conf";
        // Taken out before the environment is moved into the client below; the connection still
        // needs it to start.
        auto network = environment.network;
        const auto key = *Base64URL::decode(pin);
        // The id is made from the host's key. The saved Mac, the session and later the home row
        // all carry it, which marks them as the same Mac.
        Away a{std::make_unique<StreamClient>(std::move(environment)), nullptr, MacID::make(key)};
        SavedMac saved;
        saved.macID = a.macID;
        saved.fingerprint = pin;
        saved.name = "Test Mac";
        a.client->setSavedMacs({saved});

        auto parameters = SessionTLS::sessionParameters(*identity, DiscoveryPolicy::HomeTrust::saved(key), false, {});
        // std::get throws if the parameters could not be made, so the test stops here instead of
        // dialling with something else.
        a.away = NetConnectionFactory().make(net::Endpoint{awayHost, 7456},
                                             std::move(std::get<ConnectionParameters>(parameters)));
        // The handler owns a share of the flag, so a state change that comes after this function
        // has returned still has a valid place to write.
        auto opened = std::make_shared<std::atomic<bool>>(false);
        a.away->setStateHandler([opened](net::ConnectionState state, const std::optional<NetworkError>&) {
            if (state == net::ConnectionState::ready) *opened = true;
        });
        // The handler is set before the start, so the ready state cannot be missed.
        a.away->start(*network);
        EXPECT_TRUE(spinUntil([&] { return opened->load(); }, 10)) << "the away path opened";
        tovi::Session session;
        // The route is what makes this an away session; the link underneath is an ordinary one of
        // the test's own.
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
    // The program started is ip, which runs the test host inside the host side's network
    // namespace. Port 7455 is open on every address, while 7456 is bound to the away address
    // alone.
    testing::Program startHomeHost(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"netns", "exec", hostSide, std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost",
                                              "--listen", "[::]:7455", "--listen", awayHost + ":7456", "--open-door",
                                              "--size", "160x96", "--record", record};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return testing::Program(arguments, "/usr/sbin/ip");
    }
    // The application comes back through a reference because gtest's ASSERT macros need a function
    // that returns void. The namespace is entered and the variable set before the application
    // exists, so whatever starts later finds both in place.
    void enter(std::unique_ptr<QCoreApplication>& app) {
        ASSERT_TRUE(enterClientSide());
        // Both links are virtual, so their kinds are told by name. The move test expects the route
        // name "wired" at home, which comes from this.
        setenv("TOVI_INTERFACE_KINDS", "veth0=wired,veth1=wifi", 1);
        ASSERT_TRUE(sh("ip -n " + clientSide + " link set veth0 up"));
        // Static, because the application refers to these for as long as it lives, which is beyond
        // this function.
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
    // The usage doubles as a serial number: 1, 2 and 3 are typed over the away connection, and the
    // count runs on without a gap through the move.
    for (; usage <= 3; ++usage) type(client, usage);

    client.setMacs({homeRow(a.macID)}); // the browser finds the saved Mac at home
    // Keeps typing while the move runs and hands back the next unused number. Both conditions are
    // needed: the connection has changed and the mover is done.
    usage = typeUntil(client, usage, [&] { return client.link().current() != a.away && !client.mover().moving(); }, 8);
    ASSERT_NE(client.link().current(), a.away) << "moved home";
    for (int i = 0; i < 3; ++i) type(client, usage++);
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(client.session()->route.isHome());
    EXPECT_EQ(client.routeName().toStdString(), "wired");
    spinUntil([] { return false; }, 1.0);
    ASSERT_TRUE(host.stop());

    auto typed = keys();
    // The keys come from two connections, so they are put in order of time. The stable sort leaves
    // keys with equal times as recorded, so a swap between those is not hidden.
    std::stable_sort(typed.begin(), typed.end(), [](const Key& x, const Key& y) { return x.at < y.at; });
    std::vector<std::int64_t> order;
    std::set<int> connections;
    for (const auto& k : typed) {
        order.push_back(k.usage);
        connections.insert(k.connection);
    }
    // usage is the next unused number: if it ends at 24, the keys 1 to 23 were typed and the list
    // is 23 long. A lost, doubled or swapped key each breaks the comparison.
    std::vector<std::int64_t> expected(static_cast<std::size_t>(usage - 1));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(order, expected) << "every key once, in order, away and at home";
    // One connection away and one at home: keys went over both, so the unbroken order really spans
    // the move.
    EXPECT_EQ(connections.size(), 2u);
    ASSERT_TRUE(fencePing()) << "a fenced hand-over";
}

TEST_F(HomeMoveNetnsTest, ADescriptionOlderThanTheAwaySessionsIsRefused) {
    std::unique_ptr<QCoreApplication> app;
    enter(app);
    // Ages the descriptions the host gives after the first one, so the one met at home is older
    // than the one the away session already holds.
    auto host = startHomeHost({"--later-mac-info-age", "60"});
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto a = adoptAway((*key)[1].str());
    auto& client = *a.client;
    ::testing::internal::CaptureStdout();
    client.setMacs({homeRow(a.macID)});
    // Waits for the move to begin first. Otherwise the next wait, for no move running, could end
    // at once before anything had started.
    ASSERT_TRUE(spinUntil([&] { return client.mover().moving().has_value(); }, 4)) << "a move home started";
    spinUntil([&] { return !client.mover().moving(); }, 6);
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("remote: move home refused: the home door's kind 18 is not this Mac's, or older than "
                           "this session's"),
              std::string::npos)
        << printed;
    // The same connection object as before: the refused move left the session where it was.
    EXPECT_EQ(client.link().current(), a.away) << "the away session carries on";
    EXPECT_TRUE(client.connected());
    EXPECT_FALSE(client.session()->route.isHome());
    ASSERT_TRUE(host.stop());
}

} // namespace
} // namespace tovi::testing
