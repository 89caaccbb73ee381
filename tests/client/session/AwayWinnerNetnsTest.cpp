// A saved Mac's away dial held up on a slow path while a home session to the same Mac connects
// over the cable: the away connection is dropped, however late it could have won, and the home
// session stays the session.

#include "support/MoveLab.h"
#include "support/SlowRelay.h"

namespace tovi::testing {
namespace {

struct AwayWinnerNetnsTest : MoveLab {
    const std::string awayHost = "100.64." + subnet + ".2";

    void enter() {
        ASSERT_TRUE(sh("ip -n " + clientSide + " addr add 100.64." + subnet + ".1/24 dev veth1"));
        ASSERT_TRUE(sh("ip -n " + hostSide + " addr add " + awayHost + "/24 dev hv1"));
        ASSERT_TRUE(sh("ip -n " + clientSide + " link set veth0 up"));
        ASSERT_NO_FATAL_FAILURE(enterWith("veth0=wired,veth1=tunnel"));
        ASSERT_TRUE(settled("veth0"));
    }
    // A device with its key and the Mac saved for away use at the slow path's address.
    std::unique_ptr<StreamClient> client(const std::string& pin) {
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        EXPECT_TRUE(std::holds_alternative<RemoteIdentity>(environment.identity->loadOrCreate()));
        environment.settingsFile = folder + "/tovi.conf";
        auto c = std::make_unique<StreamClient>(std::move(environment));
        c->setSavedMacs({awaySavedMac(pin, awayHost)});
        return c;
    }
};

TEST_F(AwayWinnerNetnsTest, AnAwayDialStillUnderWayWhenAHomeSessionConnectsNeverReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(enter());
    auto host = startHost({});
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    const std::string pin = (*key)[1].str();
    constexpr double hold = 4; // the away path's handshake would complete this late
    SlowRelay slow("/run/netns/" + hostSide, awayHost, 7456, 7455, hold);
    ASSERT_TRUE(spinUntil([&] { return slow.state() >= 0; }, 5));
    ASSERT_EQ(slow.state(), 1) << "the slow path listens";

    auto c = client(pin);
    const auto macID = c->savedMacs().front().macID;
    c->dialSaved(macID, DialReason::tap);
    ASSERT_TRUE(spinUntil([&] { return slow.accepted() >= 1; }, 10)) << "the away dial reached the slow path";

    // The Mac's home row is tapped meanwhile: the session connects over the cable at once.
    ASSERT_TRUE(c->connect(net::Endpoint{"fe80::2%veth0", 7455}, "Test Mac", false, macID, std::nullopt,
                           DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode(pin)),
                           HomeRow{"network:Test Mac", true, {}, true}));
    ASSERT_TRUE(spinUntil([&] { return c->connected(); }, 10)) << c->status().toStdString();
    const auto home = c->link().current();
    ASSERT_TRUE(home);
    bool ended = false;
    QObject::connect(c.get(), &StreamClient::published, [&](const QString& name, const QVariant& value) {
        if (name == QLatin1String("connected") && !value.toBool()) ended = true;
    });

    // Well past the time the away path would have let its handshake through.
    std::int64_t usage = 4;
    usage = typeUntil(*c, usage, [&] { return c->link().current() != home || ended; }, hold + 3);
    EXPECT_EQ(c->link().current(), home) << "the home session is still the session";
    EXPECT_FALSE(ended);
    EXPECT_TRUE(c->connected());
    ASSERT_TRUE(c->session());
    EXPECT_TRUE(c->session()->route.isHome());
    EXPECT_EQ(c->status().toStdString(), "Connected to Test Mac");
    EXPECT_EQ(slow.passedOn(), 0) << "the away connection never got through";
    EXPECT_EQ(slow.closedWhileHeld(), slow.accepted()) << "the away dial closed what it had opened";

    c.reset();
    ASSERT_TRUE(host.stop());
    std::set<int> withKeys;
    for (const auto& k : keys()) withKeys.insert(k.connection);
    EXPECT_EQ(withKeys.size(), 1u) << "every key went over the one home connection";
    EXPECT_GT(keys().size(), 10u);
}

} // namespace
} // namespace tovi::testing
