// What sessions with the reference host teach the saved record of its Mac, through the real
// session object on loopback: the Mac's newer signed description (and never an older one), when it
// was last reached, that it removed this device or shows a new key; and an away session that is
// lost comes back by itself through the away dial.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <regex>

#include "connect/SavedMacs.h"
#include "session/StreamClient.h"
#include "support/Program.h"
#include "support/SpinUntil.h"
#include "testing/MemoryKeyStore.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

namespace tovi {
namespace {

using testing::spinUntil;

// Runs a reference host as its own process on loopback, dials it with a real StreamClient and
// compares the saved record the client writes back. Call startHost first: it fills port, hostKey
// and macID, which savedHost and dialHome read. Then makeClient hands the record to the client and
// catches its writes in stored.
struct SavedMacAgainstHostTest : ::testing::Test {
    // QCoreApplication keeps references to argc and argv, so both are members declared ahead of
    // app and outlive it.
    int argc = 1;
    char name[8] = "session";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-saved-host-" + std::to_string(::getpid()));
    std::unique_ptr<testing::Program> host;
    std::uint16_t port = 0;
    Bytes hostKey;
    std::string macID;
    std::unique_ptr<StreamClient> client;
    std::vector<SavedMac> stored; // what the session wrote, as the window's store keeps it
    int writes = 0;

    void SetUp() override { std::filesystem::create_directories(folder); }
    // The client goes first, while the host it talks to and the stored list its writer fills still
    // exist. The folder goes last, as it holds the host's state and the client's settings.
    void TearDown() override {
        client.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // Port 0 lets the system pick a free port, read back from the host's output; a test that
    // brings the host back passes the earlier port instead. Each start gets the same state folder,
    // so a second start finds what the first left there unless the test deletes it.
    void startHost(std::vector<std::string> extra, const std::string& listen = "127.0.0.1:0") {
        std::vector<std::string> arguments{"--listen", listen, "--no-bonjour", "--open-door", "--size", "160x96",
                                           "--fps", "10", "--state", (folder / "host").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<testing::Program>(arguments);
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        // A 32-byte key takes 43 characters in unpadded Base64URL: 43 × 6 = 258 bits, enough for
        // 256.
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(listening && key);
        port = static_cast<std::uint16_t>(std::stoi((*listening)[1].str()));
        hostKey = *Base64URL::decode((*key)[1].str());
        macID = MacID::make(hostKey);
    }
    // The host saved as paired long ago: an old name, no port learned, no description applied.
    SavedMac savedHost() const {
        SavedMac mac;
        mac.macID = macID;
        mac.fingerprint = Base64URL::encode(hostKey);
        mac.name = "Old Name";
        mac.recognitionKey = Base64URL::encode(Bytes(32, 7));
        // Differs from the port the system picked, so the record shows whether the client learned
        // the real one.
        mac.remotePort = 7455;
        // The typed address carries the real port, so an away dial reaches the host although
        // remotePort does not.
        mac.typedAddresses = std::vector<MacAddress>{MacAddress{"127.0.0.1", std::int64_t{port}, std::string(MacAddress::lan), ""}};
        mac.pairedAt = 1;
        return mac;
    }
    void makeClient(std::vector<SavedMac> saved) {
        auto environment = SessionEnvironment::desktop();
        auto identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        // A failure here returns before the client is built, so client stays null.
        ASSERT_TRUE(std::holds_alternative<RemoteIdentity>(identity->loadOrCreate()));
        environment.identity = identity;
        environment.settingsFile = (folder / "tovi.conf").string();
        client = std::make_unique<StreamClient>(std::move(environment));
        // Copied before the list is moved into the client, so record() finds an entry even before
        // the first write.
        stored = saved;
        client->setSavedMacs(std::move(saved));
        client->setSavedMacsWriter([this](const std::vector<SavedMac>& list) {
            stored = list;
            ++writes;
        });
    }
    // A pinned dial at home, as a tapped row of the saved Mac.
    void dialHome() {
        // The trust is built from the key the host printed, so the dial is pinned to it. "Studio"
        // is the service name the record later keeps as bonjourName, while "Old Name" is the name
        // used in status lines.
        ASSERT_TRUE(client->connect(net::Endpoint{"127.0.0.1", port}, "Old Name", false, macID, std::nullopt,
                                    DiscoveryPolicy::HomeTrust::saved(hostKey), HomeRow{"network:Studio", true, {}, true},
                                    std::string("Studio")));
    }
    // Returns a reference into stored, which the writer replaces as a whole. Read it afresh after
    // each wait and copy what must last longer.
    const SavedMac& record() const {
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const SavedMac& m) { return m.macID == macID; });
        EXPECT_NE(found, stored.end());
        return *found;
    }
};

// Runs two sessions with one host: the first must apply its description, the second must leave the
// renamed record alone.
TEST_F(SavedMacAgainstHostTest, ANewerSignedDescriptionUpdatesTheRecordAndAnOlderOneNever) {
    startHost({"--name", "Studio", "--later-mac-info-age", "600"});
    makeClient({savedHost()});
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    dialHome();
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10)) << client->status().toStdString();
    // Being connected does not mean the description has arrived, so it gets its own wait. The
    // saved record starts without an issue time, and a value above 0 shows one was applied.
    ASSERT_TRUE(spinUntil([&] { return record().infoIssuedAt > 0; }, 5)) << "the description never reached the record";
    EXPECT_EQ(record().name, "Studio");
    EXPECT_EQ(record().remotePort, port) << "the port the Mac listens on now";
    EXPECT_EQ(record().bonjourName, "Studio") << "the service the session was dialled at";
    EXPECT_EQ(record().homeTLS, true);
    ASSERT_TRUE(record().lastConnectedAt) << "the recent list reads it";
    // The start time was taken before the dial; one second of slack is allowed.
    EXPECT_GE(*record().lastConnectedAt, before - 1);
    const auto issued = record().infoIssuedAt;

    // The person renames it; the next session's description is older than the one applied.
    auto renamed = stored;
    renamed.front().name = "Renamed";
    // The client and stored both get the renamed list, so the second session and the checks start
    // from the same record.
    client->setSavedMacs(renamed);
    stored = renamed;
    client->disconnectFromMac();
    dialHome();
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10)) << client->status().toStdString();
    // The condition is never true, so this runs the event loop for a full second and gives a late
    // description time to do harm before the checks.
    spinUntil([] { return false; }, 1.0);
    EXPECT_EQ(record().name, "Renamed");
    EXPECT_EQ(record().infoIssuedAt, issued);
}

// Each case starts a host that turns the device away in its own manner, then checks the status
// line, the marks on the record and what the next tap would do.
TEST_F(SavedMacAgainstHostTest, AMacThatRemovedThisDeviceIsMarkedRevokedAndOneWithAnotherKeyNewKey) {
    struct Case {
        std::vector<std::string> host;
        std::string line;
        bool revoked, newKey;
    };
    for (const auto& c : std::vector<Case>{
             {{"--goodbye", "removed"}, "Old Name removed this computer. Tap it to pair again.", true, false},
             {{"--refuse-client-cert"}, "Old Name removed this computer. Tap it to pair again.", true, false},
             {{"--wrong-key"}, "Old Name has a new key since this computer paired. Tap it to pair again.", false, true},
         }) {
        const auto what = c.host.front();
        // Clears the host's state, so no case inherits anything from the one before.
        std::filesystem::remove_all(folder / "host");
        ASSERT_NO_FATAL_FAILURE(startHost(c.host));
        makeClient({savedHost()});
        dialHome();
        ASSERT_TRUE(spinUntil([&] { return client->status().toStdString() == c.line; }, 15))
            << what << ": " << client->status().toStdString();
        // An unset mark counts as false, so a case that expects false passes whether the field is
        // missing or false.
        EXPECT_EQ(record().revoked.value_or(false), c.revoked) << what;
        EXPECT_EQ(record().newKey.value_or(false), c.newKey) << what;
        EXPECT_FALSE(client->reconnectRecord()) << what << ": nothing is dialled again";
        // The next tap at home asks to pair instead of dialling.
        FoundMac row;
        row.name = "Studio";
        row.endpoint = net::Endpoint{"127.0.0.1", port};
        row.macID = macID;
        row.door = DiscoveryPolicy::HomeDoor::pairingRequired;
        // Plans from the client's own list rather than from stored, so the mark must have reached
        // the client's list too.
        EXPECT_TRUE(std::holds_alternative<HomeDialing::Ask>(HomeDialing::plan(row, macID, true, client->savedMacs())))
            << what;
        client.reset();
        host.reset();
    }
}

TEST_F(SavedMacAgainstHostTest, ALostAwaySessionIsDialledAgainByItselfWhenTheMacIsBack) {
    startHost({"--name", "Studio"});
    makeClient({savedHost()});
    // Dials from the saved record alone, without a home row or endpoint, which makes this an away
    // session.
    client->dialSaved(macID, DialReason::tap);
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 15)) << client->status().toStdString();
    ASSERT_TRUE(client->session() && !client->session()->route.isHome());
    EXPECT_EQ(record().lastWorked, "127.0.0.1|" + std::to_string(port));
    EXPECT_EQ(record().lastRoute, "by address");
    ASSERT_TRUE(record().lastConnectedAt);

    // Kept before the host goes: the new host must listen where the record points, and port 0
    // could give it another port.
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    host.reset();
    ASSERT_TRUE(spinUntil([&] { return !client->connected(); }, 15));
    ASSERT_TRUE(client->reconnectRecord()) << client->status().toStdString();
    // Leaves the address without a listener for five seconds while the client's timers keep
    // running, so the re-dial must outlast that gap.
    spinUntil([] { return false; }, 5);
    ASSERT_NO_FATAL_FAILURE(startHost({"--name", "Studio"}, listen));
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 30))
        << "never dialled away again; " << client->status().toStdString();
    EXPECT_FALSE(client->session()->route.isHome());
    // The first dial was a tap, so this reason shows that the session came from the client's own
    // re-dial.
    EXPECT_EQ(client->session()->why, DialReason::automatic);
}

TEST_F(SavedMacAgainstHostTest, TwoWindowsOfThisDeviceReachTheSameMacAwayAtOnce) {
    startHost({"--name", "Studio"});
    makeClient({savedHost()});
    client->dialSaved(macID, DialReason::tap);
    ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 15)) << client->status().toStdString();
    // Moved out so that makeClient can fill client again without ending the first session. As a
    // local it is destroyed when the test body ends, before TearDown stops the host. Both writers
    // fill the same stored list.
    auto first = std::move(client);
    makeClient({savedHost()});
    client->dialSaved(macID, DialReason::tap);
    EXPECT_TRUE(spinUntil([&] { return client->connected(); }, 15)) << client->status().toStdString();
    EXPECT_TRUE(first->connected()) << "the first session runs on";
}

} // namespace
} // namespace tovi
