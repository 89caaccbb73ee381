// A client inside namespace b finds tovi-testhost (running in namespace a, joined by a veth) by
// Bonjour, lists its row, dials it pinned, and reaches it away from home by the race; failures
// end in their sentences. Real mDNS and TCP cross the veth only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>

#include <fstream>
#include <iterator>

#include "NetnsLab.h"
#include "connect/AwayDial.h"
#include "connect/BonjourBrowsing.h"
#include "connect/MacRows.h"
#include "connect/SavedMacs.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/RemoteTLS.h"

using namespace tovi;
using namespace std::chrono_literals;

namespace {

const std::string testhost = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost";

// The order of set-up carries the fixture: the host starts in namespace a, its printed lines and
// state directory give up the port and keys, and then the test's thread crosses into b. Threads
// and sockets made after the crossing belong to b, so a member created earlier would talk from the
// wrong side of the veth.
class HomeAndAway : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        // A machine that cannot build the namespaces skips the tests instead of failing them.
        // TearDown still runs after a skip, which is why it must cope with a null host and an
        // original of -1.
        if (!lab.up(reason)) GTEST_SKIP() << reason;
        const auto state = lab.dir / "host";
        // Port 0 lets the kernel choose a free port, so the real number has to be read back from
        // the host's own output.
        host = std::make_unique<lab::Child>(lab.inside(
            lab.a, {testhost, "--listen", lab.addressOf(lab.a) + ":0", "--bonjour", "--open-door", "--name", "Lab Mac", "--state", state.string()}));
        const auto listening = host->waitFor("listening on");
        ASSERT_TRUE(listening) << "the host did not start";
        port = std::stoi(listening->substr(listening->rfind(':') + 1));
        const auto key = host->waitFor("host key: ");
        ASSERT_TRUE(key);
        // 32 bytes are 256 bits, which take 43 characters of unpadded Base64URL at 6 bits each, so
        // exactly that many are cut out after the ": ".
        const auto text = key->substr(key->find(": ") + 2, 43);
        pin = *Base64URL::decode(text);
        std::ifstream file(state / "recognition-key", std::ios::binary);
        recognitionKey.assign(std::istreambuf_iterator<char>(file), {});
        ASSERT_EQ(recognitionKey.size(), 32u);

        // The rest of this test runs inside namespace b, on b's bus.
        original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + lab.b).c_str(), O_RDONLY | O_CLOEXEC);
        // setns moves the calling thread alone. Threads that already exist stay where they were,
        // while those started from here on inherit b.
        ASSERT_EQ(setns(target, CLONE_NEWNET), 0);
        close(target);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (lab.dir / lab.b / "system_bus_socket").string()).c_str(), 1);
        // The veth is declared wired, and the first test relies on this when it expects the row's
        // method to be wired.
        setenv("TOVI_INTERFACE_KINDS", (lab.veth(lab.b) + "=wired").c_str(), 1);
        network = std::make_unique<ThreadScheduler>("orrel.net");
        sockets = std::make_shared<net::NetworkThread>("lab.net"); // made inside b, so its sockets are b's
        identity = std::make_shared<const RemoteIdentity>(*RemoteIdentity::make(*RemoteKey::generate()));
    }
    // The schedulers and sockets made inside b are released before the thread goes back to its
    // first namespace. Going back matters because the next test in this process builds its lab
    // from wherever this thread is.
    void TearDown() override {
        network.reset();
        sockets.reset();
        if (original >= 0) {
            setns(original, CLONE_NEWNET);
            close(original);
        }
        if (host) host->stop();
    }

    // The record holds the host's real pin and recognition key, so a tag it announces can be
    // matched and a pinned dial can succeed. Callers pick the addresses, and an empty list leaves
    // Bonjour as the way to find the host.
    SavedMac savedHost(std::vector<MacAddress> addresses) const {
        SavedMac mac;
        mac.macID = MacID::make(pin);
        mac.fingerprint = Base64URL::encode(pin);
        mac.name = "Lab Mac";
        mac.recognitionKey = Base64URL::encode(recognitionKey);
        mac.remotePort = port;
        mac.addresses = std::move(addresses);
        mac.bonjourName = "Lab Mac";
        mac.pairedAt = 1;
        return mac;
    }

    // Runs the main queue in step with real time until `done` or the limit.
    bool pump(const std::function<bool()>& done, Seconds limit = 10s) {
        // Each round sleeps 10 ms and moves the manual clock by the same 10 ms, so timers on main
        // fire at about their real pace. The default limit of 10 s is 1000 rounds.
        for (Seconds waited{0}; waited < limit; waited += 10ms) {
            main.runPending();
            if (done()) return true;
            std::this_thread::sleep_for(10ms);
            main.advance(10ms);
        }
        // A last look catches a condition that another thread met during the final sleep.
        return done();
    }

    lab::Lab lab;
    std::unique_ptr<lab::Child> host;
    int port = 0;
    Bytes pin, recognitionKey;
    // Stays -1 until SetUp has opened the first namespace, which tells TearDown whether there is
    // one to return to.
    int original = -1;
    // Work queued here runs on the test's own thread, inside pump, so the hooks can touch the
    // tests' locals without locks.
    ManualScheduler main;
    std::unique_ptr<ThreadScheduler> network;
    std::shared_ptr<net::NetworkThread> sockets;
    std::shared_ptr<const RemoteIdentity> identity;
};

} // namespace

TEST_F(HomeAndAway, FindsTheHostListsItsRowAndDialsItPinned) {
    const std::vector<SavedMac> saved{savedHost({})};
    std::vector<FoundMac> macs;
    MacRows::Sightings sightings;
    // The hooks capture this pointer by reference, so it is declared before them and filled in
    // once they are complete.
    std::unique_ptr<BonjourBrowsing> browsing;
    BonjourBrowsing::Hooks hooks;
    // One discovery step turns the browsers' current results into rows, keeps the sightings as
    // input for the next step, and then lets the browser update itself from the new list.
    hooks.discoverySteps = [&] {
        MacRows::Input in{browsing->networkResults(), browsing->nearbyResults(), saved,
                          MacRows::ownAddresses(net::addressSnapshot()), browsing->localNetworkDenied(),
                          browsing->searchingSince(), main.now().count()};
        auto out = MacRows::recompute(in, sightings);
        macs = out.macs;
        sightings = out.sightings;
        browsing->updateDiscovery();
    };
    hooks.listed = [&] { return int(macs.size()); };
    // The nearby kind gets no browser, so the row can come from the Avahi browser alone.
    browsing = std::make_unique<BonjourBrowsing>(main, *network, [](BonjourBrowsing::Kind kind) {
        return kind == BonjourBrowsing::Kind::network ? dnssd::makeAvahiBrowser() : nullptr;
    }, hooks);
    browsing->start();
    const auto found = [&]() -> const FoundMac* {
        for (const auto& row : macs) {
            if (row.id() == "network:Lab Mac") return &row;
        }
        return nullptr;
    };
    ASSERT_TRUE(pump([&] { return found() != nullptr; })) << "the host was never listed";
    // Copied because each discovery step replaces macs, which would leave the pointer from found()
    // dangling.
    const FoundMac row = *found();
    EXPECT_EQ(row.macID, MacID::make(pin)) << "recognised by its tag";
    EXPECT_TRUE(row.carriesTag);
    EXPECT_EQ(row.door, DiscoveryPolicy::HomeDoor::open);
    EXPECT_EQ(row.method, DiscoveryPolicy::Method::wired);
    EXPECT_EQ(row.homeWord, DiscoveryPolicy::RowWord::via(DiscoveryPolicy::Method::wired));
    ASSERT_TRUE(row.wired);
    EXPECT_EQ(row.wired->name, lab.veth(lab.b));
    ASSERT_TRUE(row.endpoint);
    EXPECT_EQ(row.endpoint->host, lab.addressOf(lab.a));
    EXPECT_EQ(row.endpoint->port, port);

    auto connection = netDialFactory(identity, sockets)({row.endpoint->host, row.endpoint->port, std::string(RemoteTLS::sessionALPN), pin, {}});
    ASSERT_TRUE(connection);
    // Atomic, since the handler may run on the network thread while pump reads it here. -1 means
    // that no state has been reported yet.
    std::atomic<int> state{-1};
    connection->setStateHandler([&](net::ConnectionState s, const std::optional<NetworkError>&) { state = int(s); });
    connection->start(*network);
    ASSERT_TRUE(pump([&] { return state == int(net::ConnectionState::ready); })) << "state " << state;
    EXPECT_EQ(RemoteTLS::peerFingerprint(connection->tlsMetadata()), pin);
    // The handler writes to a local variable, so it is detached before the cancel can report
    // another state.
    connection->setStateHandler(nullptr);
    connection->cancel();
    browsing.reset();
}

TEST_F(HomeAndAway, ReachesASavedMacAwayByTheRaceAndWordsEachFailure) {
    std::vector<SavedMac> saved;
    std::vector<std::string> statuses;
    std::vector<AwaySession> adopted;
    std::vector<std::shared_ptr<SessionConnection>> connections;
    AwayDial::Hooks h;
    h.savedMacs = [&] { return saved; };
    h.storeSavedMacs = [&](std::vector<SavedMac> list) { saved = std::move(list); };
    h.displayName = [&](const std::string&) { return std::string("Lab Mac"); };
    h.dialFactory = [&] { return netDialFactory(identity, sockets); };
    h.localIPv4Networks = [] { return MacRows::localIPv4Networks(net::addressSnapshot()); };
    h.setStatus = [&](const std::string& text) { statuses.push_back(text); };
    h.setHostName = [](const std::string&) {};
    h.dropUnconnectedConnection = [] {};
    // Keeping the connection holds it alive until the test cancels it.
    h.adopt = [&](std::shared_ptr<SessionConnection> c, AwaySession s) { connections.push_back(c); adopted.push_back(s); };
    h.stillUnconnected = [](const std::shared_ptr<SessionConnection>&) { return false; };
    h.connectionLost = [](std::shared_ptr<SessionConnection>, RemoteDialPolicy::End) {};
    h.editReconnect = [](const std::string&, const std::function<void(AwayReconnect&)>&) { return false; };
    h.reconnectIfListed = h.recomputeAndUpdate = h.refresh = h.pairingIdle = [] {};
    AwayDial away(main, *network, h);
    // A finished failure has reported at least count lines, here the "Connecting" line and the
    // closing sentence, and is no longer dialling. The count is captured by value because the
    // returned closure outlives the parameter.
    const auto finished = [&](std::size_t count) {
        return [&, count] { return statuses.size() >= count && !away.dialling(); };
    };
    const std::string a = lab.addressOf(lab.a);
    const std::string zeroPadded = "0" + a.substr(0, a.rfind('.')) + ".00" + a.substr(a.rfind('.') + 1);

    // An unroutable VPN address fails at once and the race moves on to the zero-padded LAN address,
    // which is dialled as its canonical bytes.
    saved = {savedHost({{"100.64.0.1", std::nullopt, "vpn", "Tailscale"}, {zeroPadded, std::nullopt, "lan", ""}})};
    // Neither address has a port of its own, so reaching the host also shows that the saved
    // remotePort is used.
    away.dialSaved(saved[0].macID, DialReason::tap);
    ASSERT_TRUE(pump([&] { return !adopted.empty(); }, 15s)) << (statuses.empty() ? "" : statuses.back());
    // The candidate keeps the text as it was saved, even though the dial used the canonical form.
    EXPECT_EQ(adopted[0].candidate.host, zeroPadded);
    EXPECT_EQ(adopted[0].route.phrase(), "by address");
    EXPECT_EQ(statuses.front(), "Connecting to Lab Mac remotely…");
    for (const auto& c : connections) c->cancel();

    // Nothing listens on the next port: refused.
    statuses.clear();
    saved = {savedHost({{a, port + 1, "lan", ""}})};
    away.dialSaved(saved[0].macID, DialReason::tap);
    ASSERT_TRUE(pump(finished(2), 15s));
    EXPECT_EQ(statuses.back(), "Lab Mac answered, but Velnor Tovi isn’t accepting remote connections there. Check that "
                               "Velnor Tovi is open and Remote Access is on. If you changed its port, connect at home once.");

    // Another key at an address announced as a VPN's: the wrong Mac.
    statuses.clear();
    saved = {savedHost({{a, std::nullopt, "vpn", "Office VPN"}})};
    // Only the fingerprint is changed. The macID still belongs to the real host, so the record is
    // found and the mismatch appears when the host presents its key.
    saved[0].fingerprint = Base64URL::encode(Bytes(32, 0x5A));
    away.dialSaved(saved[0].macID, DialReason::tap);
    ASSERT_TRUE(pump(finished(2), 15s));
    EXPECT_EQ(statuses.back(), "This isn’t the Lab Mac this computer paired with. If Velnor Tovi was set up again on it, "
                               "forget it here and pair again.");

    // Only an unroutable VPN address: no answer, naming the VPN.
    statuses.clear();
    saved = {savedHost({{"100.64.0.1", std::nullopt, "vpn", "Tailscale"}})};
    away.dialSaved(saved[0].macID, DialReason::tap);
    ASSERT_TRUE(pump(finished(2), 25s));
    // The name in the sentence is the label saved with the address.
    EXPECT_EQ(statuses.back(), "Lab Mac didn’t answer. It may be asleep, or Tailscale may be off on the Mac.");
}
