// A session whose path dies under it, over real links: a cable that goes silent is rescued over
// Wi-Fi without ending the session, and a Wi-Fi link that goes down ends it and the automatic
// re-dial brings it back once the link returns.

#include "support/MoveLab.h"

#include <mutex>

#include "tovi/core/Log.h"

namespace tovi::testing {
namespace {

struct RescueNetnsTest : MoveLab {
    std::string pin;
    std::mutex logged;
    std::vector<std::string> lines;

    void keyOf(testing::Program& host) {
        const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(key);
        pin = (*key)[1].str();
        Log::setSink([this](std::string_view, Log::Level, std::string_view line) {
            std::lock_guard lock(logged);
            lines.emplace_back(line);
        });
    }
    void TearDown() override {
        Log::setSink({});
        MoveLab::TearDown();
    }
    bool loggedLine(const std::string& start) {
        std::lock_guard lock(logged);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
    std::string macID() const { return MacID::make(*Base64URL::decode(pin)); }
    // The saved Mac as the browser lists it over Wi-Fi, and over the cable when `cable`.
    FoundMac listed(bool cable) const {
        FoundMac mac;
        mac.name = "Test Mac";
        mac.macID = macID();
        mac.door = DiscoveryPolicy::HomeDoor::open;
        mac.endpoint = net::Endpoint{"fe80::2%veth1", 7455};
        mac.wifi = net::describeInterface("veth1");
        if (cable) {
            mac.wired = net::describeInterface("veth0");
            mac.cableEndpoint = net::Endpoint{"fe80::2", 7455};
        }
        return mac;
    }
    // A device with its key, the Mac saved, connected at `endpoint` and following the device's path.
    std::unique_ptr<StreamClient> connected(const std::string& endpoint, bool cable) {
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        environment.settingsFile = folder + "/tovi.conf";
        auto c = std::make_unique<StreamClient>(std::move(environment));
        SavedMac saved;
        saved.macID = macID();
        saved.fingerprint = pin;
        saved.name = "Test Mac";
        c->setSavedMacs({saved});
        c->startPathMonitor(net::makeNetlinkPathMonitor());
        const auto trust = DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode(pin));
        EXPECT_TRUE(c->connect(net::Endpoint{endpoint, 7455}, "Test Mac", false, macID(), std::nullopt, trust,
                               HomeRow{"network:Test Mac", true, {}, true}, std::string("Test Mac")));
        EXPECT_TRUE(spinUntil([&] { return c->connected(); }, 10)) << c->status().toStdString();
        c->setMacs({listed(cable)});
        return c;
    }
    // Types until the host has the last key; false when it never arrives.
    bool lastKeyArrives(StreamClient& c, std::int64_t& usage) {
        const auto last = usage;
        for (int i = 0; i < 3; ++i) type(c, usage++);
        return spinUntil(
            [&] {
                const auto typed = keys();
                return std::any_of(typed.begin(), typed.end(), [&](const Key& k) { return k.usage == last + 2; });
            },
            10);
    }
};

TEST_F(RescueNetnsTest, ACableThatGoesSilentIsLostAndTheSessionIsCarriedOnOverWifi) {
    ASSERT_NO_FATAL_FAILURE(enterWith("veth0=wired,veth1=wifi"));
    auto host = startHost({});
    ASSERT_NO_FATAL_FAILURE(keyOf(host));
    ASSERT_TRUE(sh("ip -n " + clientSide + " link set veth0 up"));
    ASSERT_TRUE(settled("veth0"));
    auto c = connected("fe80::2%veth0", true);
    ASSERT_TRUE(c->connected());
    EXPECT_EQ(c->routeName().toStdString(), "wired");
    const auto cable = c->link().current();
    std::int64_t usage = 4;
    ASSERT_TRUE(lastKeyArrives(*c, usage));
    bool ended = false;
    QObject::connect(c.get(), &StreamClient::published, [&](const QString& name, const QVariant& value) {
        if (name == QLatin1String("connected") && !value.toBool()) ended = true;
    });

    // The Mac's address on the cable goes: nothing gets through it any more, yet this device's link
    // and address stay, so no path report says so, only the silence. The loss is rescued by a
    // re-dial (the cable first, then the row's own Wi-Fi endpoint).
    ASSERT_TRUE(sh("ip -n " + hostSide + " -6 addr del fe80::2/64 dev hv0"));
    usage = typeUntil(*c, usage, [&] { return (c->link().current() != cable && !c->mover().moving()) || ended; }, 40);
    ASSERT_NE(c->link().current(), cable) << c->status().toStdString();
    EXPECT_TRUE(loggedLine("connection silent for ")) << "a real loss, not a planned move";
    EXPECT_FALSE(ended) << "the session was carried on, not ended";
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(c->routeName().toStdString(), "wifi");
    EXPECT_EQ(c->status().toStdString(), "Connected to Test Mac");
    EXPECT_FALSE(c->reconnectRecord());
    ASSERT_TRUE(lastKeyArrives(*c, usage)) << "keys reach the Mac over Wi-Fi";
    c.reset();
    ASSERT_TRUE(host.stop());
}

TEST_F(RescueNetnsTest, AWifiLinkThatGoesDownEndsTheSessionAndTheReDialBringsItBackWhenTheLinkReturns) {
    ASSERT_NO_FATAL_FAILURE(enterWith("veth0=wired,veth1=wifi"));
    auto host = startHost({});
    ASSERT_NO_FATAL_FAILURE(keyOf(host));
    ASSERT_TRUE(settled("veth1"));
    auto c = connected("fe80::2%veth1", false);
    ASSERT_TRUE(c->connected());
    const auto first = c->link().current();
    std::int64_t usage = 4;
    ASSERT_TRUE(lastKeyArrives(*c, usage));

    // The Mac's end of the only link goes down: no other path can carry the session.
    ASSERT_TRUE(sh("ip -n " + hostSide + " link set hv1 down"));
    ASSERT_TRUE(spinUntil([&] { return !c->connected(); }, 30)) << "lost once silent";
    EXPECT_TRUE(c->reconnectRecord());
    EXPECT_TRUE(spinUntil([&] { return c->status().toStdString().rfind("Reconnecting to Test Mac", 0) == 0; }, 5))
        << c->status().toStdString();

    // The link comes back, and with it the addresses a link that went down loses.
    ASSERT_TRUE(sh("ip -n " + hostSide + " link set hv1 up"));
    ASSERT_TRUE(sh("ip -n " + hostSide + " -6 addr replace fe80::2/64 dev hv1 nodad"));
    ASSERT_TRUE(sh("ip -n " + clientSide + " -6 addr replace fe80::11/64 dev veth1 nodad"));
    ASSERT_TRUE(spinUntil([&] { return c->connected(); }, 60)) << c->status().toStdString();
    EXPECT_EQ(c->status().toStdString(), "Connected to Test Mac");
    EXPECT_FALSE(c->reconnectRecord());
    EXPECT_NE(c->link().current(), first);
    ASSERT_TRUE(c->session());
    EXPECT_EQ(c->session()->why, DialReason::automatic);
    ASSERT_TRUE(lastKeyArrives(*c, usage)) << "keys reach the Mac on the re-dialled session";
    c.reset();
    ASSERT_TRUE(host.stop());
}

} // namespace
} // namespace tovi::testing
