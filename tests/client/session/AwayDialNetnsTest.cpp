// A saved Mac dialled away from home over a real link: the reference host listens on a VPN-range
// address of a link the interface catalog takes for a tunnel; the winner becomes the session.

#include "support/MoveLab.h"

#include "connect/AwayDial.h"
#include "session/SessionServices.h"
#include "tovi/session/Viewport.h"

namespace tovi::testing {
namespace {

// Dials a saved Mac at an address on a link marked as a tunnel, and checks three outcomes: a full
// session, a files-only session and a dial nobody answers. Each test calls enter, then
// startVpnHost, takes the host's key from its output, builds a client pinned to that key and
// dials. The order matters, because the host listens on an address that enter adds and the client
// cannot be built without the key. Results come from the client's own state and, once connected,
// from what the host recorded.
struct AwayDialNetnsTest : MoveLab {
    const std::string vpnHost = "100.64." + subnet + ".2";

    void enter(std::unique_ptr<QCoreApplication>& app) {
        ASSERT_TRUE(sh("ip -n " + clientSide + " addr add 100.64." + subnet + ".1/24 dev veth1"));
        ASSERT_TRUE(sh("ip -n " + hostSide + " addr add " + vpnHost + "/24 dev hv1"));
        ASSERT_TRUE(enterClientSide());
        // Set before the application and the client exist, so that interfaces are already classed
        // by this override when the dial looks at them.
        setenv("TOVI_INTERFACE_KINDS", "veth0=wired,veth1=tunnel", 1);
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // call.
        static int argc = 1;
        static char name[8] = "away";
        static char* argv[1] = {name};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    testing::Program startVpnHost() {
        return testing::Program({"netns", "exec", hostSide, std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost",
                                 "--listen", vpnHost + ":7456", "--open-door", "--size", "160x96", "--record", record},
                                "/usr/sbin/ip");
    }
    std::shared_ptr<SessionServices> services;
    void TearDown() override {
        services.reset();
        MoveLab::TearDown();
    }
    // A session object whose device already has its key, with one saved Mac at `host`, and the
    // session services a files-only session needs.
    std::unique_ptr<StreamClient> client(const std::string& pin, const std::string& host) {
        // The services and the client need each other, so the handle starts empty, the services
        // are built around it and installed into the environment, and only then is the environment
        // moved into the client.
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        EXPECT_TRUE(std::holds_alternative<RemoteIdentity>(environment.identity->loadOrCreate()));
        environment.settingsFile = folder + "/tovi.conf";
        auto handle = std::make_shared<ClientHandle>();
        ServiceOptions options;
        options.files = fileContext(handle);
        services = SessionServices::make(portFor(environment.main, handle), std::move(options));
        services->install(environment.features);
        auto c = std::make_unique<StreamClient>(std::move(environment));
        // From here the services can reach the client through the handle.
        handle->set(*c);
        c->setSavedMacs({awaySavedMac(pin, host)});
        return c;
    }
};

TEST_F(AwayDialNetnsTest, ASavedMacAtItsVPNAddressIsAdoptedConnectedAtItsFirstListAndTakesKeys) {
    std::unique_ptr<QCoreApplication> app;
    enter(app);
    auto host = startVpnHost();
    // A 32-byte key is 256 bits, which at 6 bits a character takes 43 unpadded Base64URL
    // characters.
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto c = client((*key)[1].str(), vpnHost);
    const auto macID = c->savedMacs().front().macID;
    c->dialSaved(macID, DialReason::tap);
    // Read before the event loop runs again, so dialSaved itself has to set this status.
    EXPECT_EQ(c->status().toStdString(), "Connecting to Test Mac remotely\u2026");
    ASSERT_TRUE(spinUntil([&] { return c->connected(); }, 15)) << c->status().toStdString();
    EXPECT_EQ(c->status().toStdString(), "Connected to Test Mac");
    ASSERT_TRUE(c->session());
    EXPECT_EQ(c->session()->macID, macID);
    EXPECT_EQ(c->session()->route, (SessionRoute{RemoteRoute{RemoteRoute::Kind::vpn, "Office"}}));
    ASSERT_TRUE(c->session()->candidate);
    EXPECT_EQ(c->session()->candidate->host, vpnHost);
    EXPECT_FALSE(c->windows().empty()) << "its first window list";

    for (std::int64_t usage = 4; usage <= 6; ++usage) type(*c, usage);
    // Waits for at least three keys; the exact comparison below then catches a repeated, extra or
    // reordered one.
    ASSERT_TRUE(spinUntil([&] { return keys().size() >= 3; }, 5));
    std::vector<std::int64_t> typed;
    for (const auto& k : keys()) typed.push_back(k.usage);
    EXPECT_EQ(typed, (std::vector<std::int64_t>{4, 5, 6}));
    c.reset();
    ASSERT_TRUE(host.stop());
}

TEST_F(AwayDialNetnsTest, AFilesOnlyDialOverTheVPNIsCompleteAtTheChannelsReadyAndCarriesOnlyFiles) {
    std::unique_ptr<QCoreApplication> app;
    enter(app);
    auto host = startVpnHost();
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    auto c = client((*key)[1].str(), vpnHost);
    c->dialSaved(c->savedMacs().front().macID, DialReason::files);
    ASSERT_TRUE(spinUntil([&] { return c->connected(); }, 15)) << c->status().toStdString();
    EXPECT_EQ(c->status().toStdString(), "已連線傳檔");
    EXPECT_EQ(c->session()->why, DialReason::files);
    EXPECT_TRUE(c->windows().empty());
    ASSERT_TRUE(services->files->channel());
    EXPECT_TRUE(services->files->channel()->state().filesOnly);

    c->sendRecord(K::viewport, Viewport{640, 400, 2.0, std::nullopt, 60}); // dropped before it leaves
    // The condition is never true, so this just runs the event loop for 0.6 seconds, giving a
    // stray record time to reach the host.
    spinUntil([] { return false; }, 0.6);
    const auto kinds = testing::recordedKinds(record);
    // The set folds repeats together: any number of file records passes, but a single record of
    // another kind fails.
    EXPECT_EQ(std::set<std::string>(kinds.begin(), kinds.end()), (std::set<std::string>{"hello", "toviFile"}))
        << "neither measured nor anything but files";
    c.reset();
    ASSERT_TRUE(host.stop());
}

TEST_F(AwayDialNetnsTest, AMacThatDoesNotAnswerGetsOneSentenceNamingItsVPN) {
    std::unique_ptr<QCoreApplication> app;
    enter(app);
    auto host = startVpnHost();
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    // Nobody holds this address on the tunnel's network.
    auto c = client((*key)[1].str(), "100.64." + subnet + ".9");
    c->dialSaved(c->savedMacs().front().macID, DialReason::connectRemotely);
    const std::string failed = "Test Mac didn\u2019t answer. It may be asleep, or Office may be off on the Mac.";
    // Polls for the exact sentence, so earlier progress texts are passed over; on a timeout the
    // last status is printed.
    ASSERT_TRUE(spinUntil([&] { return c->status().toStdString() == failed; }, 25)) << c->status().toStdString();
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->session());
    ASSERT_TRUE(host.stop());
}

} // namespace
} // namespace tovi::testing
