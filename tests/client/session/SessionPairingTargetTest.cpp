// The running session as a pairing over the stream sees it: only a connected session at home
// whose Mac's key is known (its saved pin, or the key its open door showed) offers a target, at
// the place its connection answers and with that key.

#include "support/ClientFixture.h"

#include "connect/PairingFlows.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
using Trust = DiscoveryPolicy::HomeTrust;

struct SessionPairingTargetTest : testing::ClientFixture {
    std::shared_ptr<testing::FakeConnection> open(const Trust& trust, bool list = true) {
        EXPECT_TRUE(client->connect(net::Endpoint{"10.0.0.7", 7455}, "Studio", false, std::nullopt, std::nullopt, trust,
                                    HomeRow{"network:Studio", false, {}, true}));
        run();
        auto connection = factory->made.back();
        ready(*connection);
        if (list) {
            WindowList windows;
            windows.macName = "Studio";
            host(*connection, K::windowList, Wire::encode(windows));
        }
        return connection;
    }
};

TEST_F(SessionPairingTargetTest, OnlyAConnectedHomeSessionWithAKnownKeyOffersOne) {
    const Bytes pin(32, 1), seen(32, 2);
    struct Case {
        const char* what;
        Trust trust;
        bool listed;
        std::optional<Bytes> key;
    };
    const std::vector<Case> cases{
        {"a saved Mac: its pin", Trust::saved(pin), true, pin},
        {"an open door whose key was seen: that key", Trust::open(seen), true, seen},
        {"an open door whose key is unknown", Trust::open(), true, std::nullopt},
        {"not connected yet", Trust::saved(pin), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        client->disconnectFromMac();
        open(c.trust, c.listed);
        const auto target = client->sessionPairingTarget();
        ASSERT_EQ(target.has_value(), c.key.has_value());
        if (!target) continue;
        EXPECT_EQ(target->key, *c.key);
        EXPECT_EQ(target->target.endpoint, (net::Endpoint{"10.0.0.7", 7455}));
        EXPECT_FALSE(target->target.fallback);
        EXPECT_EQ(target->target.row, std::optional<std::string>("network:Studio"));
    }
    client->disconnectFromMac();
    EXPECT_FALSE(client->sessionPairingTarget()) << "no session, no target";
}

} // namespace
} // namespace tovi
