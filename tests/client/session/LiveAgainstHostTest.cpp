// A live session against the reference host on loopback, with the real schedulers and the
// connection layer: what the host records of pings, statistics and paced moves, a silent host
// declared lost within the bound, each goodbye's text, the round trip a late pong stretches, and
// a host restart followed by a reconnect nobody asked for.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "connect/FoundMac.h"
#include "session/ClientStatsReporter.h"
#include "session/StreamClient.h"
#include "support/ClientFixture.h"
#include "support/HostRecord.h"
#include "support/SpinUntil.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"

namespace tovi {
namespace {

using testing::spinUntil;
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct LiveAgainstHostTest : ::testing::Test {
    int argc = 1;
    char name[8] = "live";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    std::string folder = (std::filesystem::temp_directory_path() / ("tovi-live-host-" + std::to_string(::getpid()))).string();
    std::string record = folder + "/record.jsonl";
    std::unique_ptr<testing::Program> host;
    std::uint16_t port = 0;
    Bytes key;
    std::unique_ptr<StreamClient> client;
    FoundMac row;

    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override {
        client.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // Starts the host (on `port` when it is known, so a restart is the same Mac at the same place).
    void startHost(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--listen", "127.0.0.1:" + std::to_string(port), "--no-bonjour", "--open-door",
                                           "--size", "160x96", "--fps", "10", "--state", folder + "/state",
                                           "--record", record};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<testing::Program>(arguments);
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        const auto printed = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(listening && printed);
        port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
        key = *Base64URL::decode((*printed)[1].str());
    }
    // Dials the host as a listed, saved Mac.
    void dial(bool saved = true) {
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        environment.settingsFile = folder + "/tovi.conf";
        client = std::make_unique<StreamClient>(std::move(environment));
        SavedMac mac;
        mac.macID = "mac-1";
        mac.name = "Test Mac";
        mac.fingerprint = Base64URL::encode(key);
        if (saved) client->setSavedMacs({mac});
        row.name = "Test Mac";
        row.endpoint = net::Endpoint{"127.0.0.1", port};
        row.macID = "mac-1";
        row.door = DiscoveryPolicy::HomeDoor::open;
        client->setMacs({row});
        client->connectTo(row);
    }
    std::vector<double> receivedAt(const std::string& kind) const {
        std::vector<double> times;
        for (const auto& line : testing::hostRecord(record))
            if (line.is_object() && line["kind"] == kind) times.push_back(line["receivedAt"].get<double>());
        return times;
    }
    static std::vector<double> gaps(const std::vector<double>& times) {
        std::vector<double> out;
        for (std::size_t i = 1; i < times.size(); ++i) out.push_back(times[i] - times[i - 1]);
        return out;
    }
};

TEST_F(LiveAgainstHostTest, TheHostRecordsPingsEveryQuarterSecondStatisticsEverySecondAndPacedMoves) {
    startHost();
    dial();
    ClientStatsReporter reporter;
    reporter.attach(*client);
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10));
    spinUntil([] { return false; }, 1.2);
    // A burst of 60 moves one millisecond apart, then a click.
    const double burstStart = steadyNow();
    for (int i = 1; i <= 60; ++i) {
        client->sendInput({InputEvent::Pointer{PointerAction::move, i / 100.0, 0.5}});
        spinUntil([] { return false; }, 0.001);
    }
    client->sendInput({InputEvent::Pointer{PointerAction::leftDown, 0.6, 0.5}});
    const double burst = steadyNow() - burstStart;
    spinUntil([] { return false; }, 2.0);
    ASSERT_TRUE(host->stop());

    const auto pings = gaps(receivedAt("ping"));
    ASSERT_GE(pings.size(), 10u);
    EXPECT_NEAR(median(pings), 0.25, 0.03);
    const auto stats = receivedAt("clientStats");
    ASSERT_GE(stats.size(), 2u);
    EXPECT_NEAR(median(gaps(stats)), 1.0, 0.1);
    const auto last = testing::hostRecord(record);
    const auto statsLine = std::find_if(last.begin(), last.end(), [](const auto& l) { return l["kind"] == "clientStats"; });
    EXPECT_EQ((*statsLine)["payload"]["device"], ClientStatsReporter::deviceName());
    EXPECT_GE((*statsLine)["payload"]["fps"].get<int>(), 5);

    std::vector<nlohmann::json> inputs;
    std::size_t moves = 0;
    for (const auto& line : last)
        if (line["kind"] == "input") {
            inputs.push_back(line["payload"]);
            if (line["payload"]["pointer"]["_0"] == "move") ++moves;
        }
    ASSERT_GE(inputs.size(), 3u);
    EXPECT_LT(inputs.size(), 30u); // paced: far fewer than 60 moves
    EXPECT_EQ(inputs.back()["pointer"]["_0"], "leftDown");
    // The move before the click carries the last position.
    EXPECT_EQ(inputs[inputs.size() - 2]["pointer"]["x"], 0.6);
    // Moves leave about once per 8 ms over the burst, plus the one the click flushes; the slack is
    // for timer jitter on a loaded machine (unpaced, all 60 would leave). Arrival times are not
    // used: a loaded machine delivers several in one read.
    EXPECT_LE(static_cast<double>(moves), burst / 0.008 * 1.5 + 5) << "over a burst of " << burst << " s";
}

TEST_F(LiveAgainstHostTest, ASilentHostIsDeclaredLostWithinTheLivenessBound) {
    startHost({"--silent-after", "1"});
    dial();
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10));
    const double connectedAt = steadyNow();
    ASSERT_TRUE(spinUntil([&] { return !client->connected(); }, 12));
    const double lost = steadyNow() - connectedAt;
    // Silence starts about 1 s into the session; the bound is 6 s, checked every 0.25 s.
    EXPECT_GE(lost, 6.5);
    EXPECT_LE(lost, 7.75);
    EXPECT_EQ(client->status().toStdString(), "Test Mac disconnected. Velnor Tovi will reconnect when it can reach it.");
}

TEST_F(LiveAgainstHostTest, EachGoodbyeReasonGivesItsText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quit", "Test Mac quit Velnor Tovi. This computer reconnects when it\u2019s back."},
        {"removed", "Test Mac removed this computer. Tap it to pair again."},
        {"remoteOff", "Test Mac turned off Remote Access."},
        {"internetOff", "Test Mac stopped accepting connections from the internet. Connect through your VPN."},
        {"busy", "Test Mac is already serving 8 devices."},
        {"pairingRequired", "Test Mac now asks devices to pair. Tap it to pair this computer."},
        {"update", "Update Velnor Tovi on this computer to keep using Test Mac."},
        {"bye", "Test Mac closed the connection. Tap it to try again."},
    };
    for (const auto& [reason, text] : cases) {
        SCOPED_TRACE(reason);
        client.reset();
        startHost({"--goodbye", reason});
        dial();
        ASSERT_TRUE(spinUntil([&] { return client->status().toStdString() == text; }, 10))
            << client->status().toStdString();
        EXPECT_FALSE(client->connected());
        host->stop();
        host.reset();
    }
}

TEST_F(LiveAgainstHostTest, ALatePongStretchesTheMeasuredRoundTrip) {
    for (int delay : {0, 200}) {
        SCOPED_TRACE(delay);
        client.reset();
        startHost(delay ? std::vector<std::string>{"--pong-delay", std::to_string(delay)} : std::vector<std::string>{});
        dial();
        ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10));
        ASSERT_TRUE(spinUntil([&] { return client->linkStats() && client->linkStats()->rtt; }, 4));
        spinUntil([] { return false; }, 1.1);
        const auto rtt = client->linkStats()->rtt;
        ASSERT_TRUE(rtt);
        if (delay) {
            EXPECT_GE(rtt->median, delay);
            EXPECT_LT(rtt->median, delay + 100);
        } else {
            EXPECT_LT(rtt->median, 50);
        }
        host->stop();
        host.reset();
    }
}

TEST_F(LiveAgainstHostTest, AHostRestartIsFollowedByAReconnectWithoutAPersonsAction) {
    startHost();
    dial();
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10));
    ASSERT_TRUE(host->stop()); // the Mac's program quits, saying goodbye
    ASSERT_TRUE(spinUntil([&] { return !client->connected(); }, 5));
    EXPECT_TRUE(client->reconnectRecord());
    startHost(); // same key, same port
    EXPECT_TRUE(spinUntil([&] { return client->connected(); }, 15)) << client->status().toStdString();
    EXPECT_EQ(client->status().toStdString(), "Connected to Test Mac");
}

TEST_F(LiveAgainstHostTest, AnOpenDoorMacWithAnotherKeyIsNotReconnectedAutomatically) {
    // The lost session saw the first key; the Mac comes back at the same place with a new one.
    startHost();
    dial(false); // an open door, not a saved Mac: only the key seen pins the re-dial
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10));
    ASSERT_TRUE(host->stop());
    ASSERT_TRUE(spinUntil([&] { return !client->connected(); }, 5));
    std::filesystem::remove_all(folder + "/state");
    startHost();
    EXPECT_FALSE(spinUntil([&] { return client->connected(); }, 8));
    EXPECT_TRUE(client->reconnectRecord());
}

} // namespace
} // namespace tovi
