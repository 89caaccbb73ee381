// The session decides its own moves over real links: a better path that appears is taken once,
// and a path that dies under the session is left for the other one without ending it.

#include "support/MoveLab.h"

namespace tovi::testing {
namespace {

struct PathDecisionNetnsTest : MoveLab {
    std::unique_ptr<QCoreApplication> app;
    void enter() {
        ASSERT_TRUE(enterClientSide());
        setenv("TOVI_INTERFACE_KINDS", "veth0=wired,veth1=wifi", 1);
        static int argc = 1;
        static char name[10] = "decisions";
        static char* argv[1] = {name};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Connected over Wi-Fi, then moved onto the cable as it comes up; keys typed all along.
    void onTheCable(testing::Program& host, Session& session, std::int64_t& usage) {
        const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(key);
        session = connectOverWifi((*key)[1].str());
        usage = cableMove(*session.client, session.first, usage);
    }
    std::set<int> connectionsWithKeys() const {
        std::set<int> out;
        for (const auto& k : keys()) out.insert(k.connection);
        return out;
    }
};

TEST_F(PathDecisionNetnsTest, ACableThatAppearsIsTakenOnceAndKept) {
    enter();
    auto host = startHost({});
    Session session;
    std::int64_t usage = 1;
    ASSERT_NO_FATAL_FAILURE(onTheCable(host, session, usage));
    auto& client = *session.client;
    const auto cable = client.link().current();
    EXPECT_EQ(client.routeName().toStdString(), "wired");
    // The same listing, reported again and again, moves nothing more.
    for (int i = 0; i < 10; ++i) {
        client.setMacs({row(true)});
        usage = typeUntil(client, usage, [] { return false; }, 0.3);
    }
    EXPECT_EQ(client.link().current(), cable);
    EXPECT_FALSE(client.mover().moving());
    EXPECT_TRUE(client.connected());
    ASSERT_TRUE(host.stop());
    EXPECT_EQ(connectionsWithKeys().size(), 2u) << "Wi-Fi, then the cable: one move";
}

TEST_F(PathDecisionNetnsTest, ACableWhoseLinkDiesIsLeftForWifiWithoutEndingTheSession) {
    enter();
    auto host = startHost({});
    Session session;
    std::int64_t usage = 1;
    ASSERT_NO_FATAL_FAILURE(onTheCable(host, session, usage));
    auto& client = *session.client;
    const auto cable = client.link().current();
    ASSERT_NE(cable, session.first);

    // The Mac's end of the cable goes down: this device's interface stays up and listed, only
    // the link's carrier goes. The connection's own viability reports it and the session goes
    // on over Wi-Fi before silence could end it.
    ASSERT_TRUE(sh("ip -n " + hostSide + " link set hv0 down"));
    bool ended = false;
    QObject::connect(&client, &StreamClient::published, [&](const QString& name, const QVariant& value) {
        if (name == QLatin1String("connected") && !value.toBool()) ended = true;
    });
    usage = typeUntil(client, usage, [&] { return client.link().current() != cable && !client.mover().moving(); }, 15);
    ASSERT_NE(client.link().current(), cable) << client.status().toStdString();
    EXPECT_FALSE(ended) << "the session was carried on, not ended";
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.routeName().toStdString(), "wifi");
    for (int i = 0; i < 3; ++i) type(client, usage++);
    spinUntil([] { return false; }, 1.0);
    ASSERT_TRUE(host.stop());
    const auto typed = keys();
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.back().usage, usage - 1) << "the last keys reached the Mac over Wi-Fi";
}

} // namespace
} // namespace tovi::testing
