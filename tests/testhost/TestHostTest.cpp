// tovi-testhost over real loopback TLS: a scripted client built on the library is refused before
// pairing, pairs by code and by link, reconnects pinned, decodes the live pictures and finds its
// own messages in the record; the transport-level misbehaviours fail the handshake.

#include <gtest/gtest.h>

#include <atomic>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/HevcDecoder.h"
#include "support/ScriptedClient.h"
#include "testhost/TestHost.h"
#include "tovi/host/pairing/HostPairing.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/Hello.h"
#include "tovi/pairing/PairLink.h"
#include "tovi/pairing/PairingExchange.h"
#include "tovi/pairing/PairingProof.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/pairing/SignedMacInfo.h"
#include "tovi/session/Viewport.h"
#include "tovi/session/WindowList.h"

namespace tovi::testhost {
namespace {

using testing::ScriptedClient;
using K = StreamMessageKind;

// Makes a new key on each call, so two calls stand for two different devices.
RemoteIdentity deviceIdentity() {
    const auto key = RemoteKey::generate();
    return *RemoteIdentity::make(*key);
}

// SetUp only fills in the options; a test changes what it needs and then calls startHost itself.
// The state folder outlives a single host, so a test can reset the host and start it again with
// the same state.
class TestHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID and the test's name give each test a folder of its own.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("testhost-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Paired devices are kept in this folder, so remains of an earlier run could change who is
        // admitted.
        std::filesystem::remove_all(folder);
        // Port 0 lets the system pick a free port; the tests read the real one from the host.
        options.listen.port = 0;
        options.stateFolder = (folder / "state").string();
        options.recordFile = (folder / "record.jsonl").string();
        std::filesystem::create_directories(folder);
        options.width = 160;
        options.height = 96;
        options.fps = 20;
        options.bonjour = false;
    }
    void TearDown() override {
        // The host goes first, as it works with files in the folder that is removed next.
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // Starts a host with the options as they stand now; later changes to them wait for the next
    // start. A failed assertion here marks the test as failed but only leaves this helper, not the
    // test that called it.
    void startHost() {
        std::string error;
        host = TestHost::start(options, error, [this](const std::string& line) {
            // The host may report from a thread other than the test's, so the list is changed only
            // under its mutex.
            const std::lock_guard lock(linesMutex);
            lines.push_back(line);
        });
        ASSERT_TRUE(host) << error;
    }

    // Pairs `device` on a pairing connection; the result as the device reads it.
    std::optional<PairResult> pair(const RemoteIdentity& device, std::string_view method, const Bytes& key) {
        ScriptedClient client(device);
        // Pairing has its own ALPN, apart from that of sessions. An empty result means there was
        // no connection or no answer; a refusal comes back as a result with ok false.
        if (!client.connect(host->port(), RemoteTLS::pairingALPN, host->fingerprint())) return std::nullopt;
        // The request is built from the key and both fingerprints, the device's and the host's, so
        // a proof belongs to this pair of machines.
        client.send(K::pairRequest, PairingExchange::request(method, key, device.fingerprint(), host->fingerprint(),
                                                             "Scripted Client", "Linux"));
        const auto answer = client.awaitKind(K::pairResult);
        if (!answer) return std::nullopt;
        EXPECT_TRUE(client.awaitEnd()) << "the host closes a pairing connection after its answer";
        return PairingExchange::readResult(answer->header, answer->payload);
    }

    // Reads the record file as it is at this moment, one JSON value a line. A line that does not
    // parse throws and fails the test.
    std::vector<Json> record() {
        std::ifstream in(*options.recordFile);
        std::vector<Json> out;
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }

    std::filesystem::path folder;
    HostOptions options;
    std::unique_ptr<TestHost> host;
    // Guards lines.
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

// Follows one device the whole way: turned away unpaired, paired by code, then admitted with the
// same identity and shown pictures that really decode.
TEST_F(TestHostTest, PairsByCodeThenServesAPinnedSessionWithLiveVideo) {
    startHost();
    const auto device = deviceIdentity();
    {
        // The TLS connection succeeds even for an unpaired device; the refusal comes as a message
        // after its hello, so that the device can learn the reason.
        ScriptedClient stranger(device);
        ASSERT_TRUE(stranger.connect(host->port(), RemoteTLS::sessionALPN, host->fingerprint()));
        stranger.send(K::hello, Hello::forThisDevice());
        const auto goodbye = stranger.awaitKind(K::goodbye);
        ASSERT_TRUE(goodbye) << "a device that has not paired is told why";
        EXPECT_EQ(Wire::decode<Goodbye>(goodbye->payload)->reason, Goodbye::pairingRequired);
        EXPECT_TRUE(stranger.awaitEnd());
    }

    // The key comes from the displayed code together with the host's fingerprint, so the same code
    // gives another key on another host.
    const auto key = PairingProof::codeKey(host->pairingCode(), host->fingerprint());
    ASSERT_TRUE(key);
    const auto result = pair(device, PairRequest::code, *key);
    ASSERT_TRUE(result);
    // Checks the host's answer from the device's side, with the same key and both fingerprints; ok
    // alone would not show that the host knew the code.
    const auto paired = PairingExchange::accepted(*result, *key, host->fingerprint(), device.fingerprint());
    ASSERT_TRUE(paired) << "the Mac's proof, identity and recognition key check out";
    EXPECT_EQ(paired->macID, host->macID());
    ASSERT_EQ(host->pairedDevices().size(), 1u);
    EXPECT_EQ(host->pairedDevices()[0].fingerprint, device.fingerprint());

    // The same identity that was sent away above, now on the list of paired devices.
    ScriptedClient client(device);
    ASSERT_TRUE(client.connect(host->port(), RemoteTLS::sessionALPN, host->fingerprint()));
    client.send(K::hello, Hello::forThisDevice());
    const auto list = client.awaitKind(K::windowList);
    ASSERT_TRUE(list);
    EXPECT_EQ(Wire::decode<WindowList>(list->payload)->macName, "Test Mac");
    const auto info = client.awaitKind(K::macInfo);
    ASSERT_TRUE(info);
    const auto verified = Wire::decode<SignedMacInfo>(info->payload)->verified();
    ASSERT_TRUE(verified) << "the Mac's description is signed with its key";
    EXPECT_EQ(verified->fingerprint, host->fingerprint());
    EXPECT_EQ(verified->info.remotePort, host->port());
    // Twice the size of the host's picture. The pictures below still come as 160 by 96, the size
    // set in the options; the record check further down looks for this width.
    client.send(K::viewport, Viewport{320, 192, 1.0, false, 60});
    testing::HevcDecoder decoder;
    const auto sets = client.awaitKind(K::parameterSets);
    ASSERT_TRUE(sets);
    // The decoder needs the parameter sets before the first picture.
    decoder.apply(*ParameterSets::decode(sets->payload));
    for (int i = 0; i < 4; ++i) {
        const auto picture = client.awaitKind(K::frame);
        ASSERT_TRUE(picture) << "picture " << i;
        // Only the first picture is a keyframe. The three after it build on earlier ones, so they
        // must be decoded in order and without a gap.
        EXPECT_EQ(picture->header.isKeyframe, i == 0);
        const auto decoded = decoder.decode(picture->payload);
        ASSERT_TRUE(decoded) << "picture " << i;
        EXPECT_EQ(decoded->width, 160);
        EXPECT_EQ(decoded->height, 96);
    }
    client.send(K::ping, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    const auto pong = client.awaitKind(K::pong);
    ASSERT_TRUE(pong);
    // The pong returns the ping's eight bytes unchanged, which lets a client match the two.
    EXPECT_EQ(pong->payload, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    client.close();

    // The record holds what this client sent, as the library reads it.
    const auto lines = record();
    // True if some recorded message of this kind has this value at the JSON pointer. contains
    // comes before at, which would throw on a line that lacks the path.
    const auto has = [&](const char* kind, const char* pointer, const Json& value) {
        return std::any_of(lines.begin(), lines.end(), [&](const Json& l) {
            const Json::json_pointer at(pointer);
            return l.at("kind") == kind && l.contains(at) && l.at(at) == value;
        });
    };
    EXPECT_TRUE(has("pairRequest", "/payload/name", "Scripted Client"));
    EXPECT_TRUE(has("hello", "/payload/protocol", 1));
    EXPECT_TRUE(has("viewport", "/payload/width", 320.0));
    // Raw payloads are recorded as Base64: the ping's eight bytes become twelve characters, the
    // last one padding.
    EXPECT_TRUE(has("ping", "/bytes", "AQIDBAUGBwg="));
}

TEST_F(TestHostTest, PairsByLinkAndRemembersTheDeviceAcrossRestarts) {
    startHost();
    const auto parsed = PairLink::parse(host->pairingLink());
    ASSERT_TRUE(std::holds_alternative<PairLink>(parsed));
    // A reference into parsed, which has to stay alive as long as link is used.
    const auto& link = std::get<PairLink>(parsed);
    EXPECT_EQ(link.fingerprint, host->fingerprint());
    EXPECT_EQ(link.port, host->port());
    ASSERT_EQ(link.addresses.size(), 1u);
    EXPECT_EQ(link.addresses[0].host, "127.0.0.1");

    const auto device = deviceIdentity();
    // A key that was not derived from the link's secret. The host answers with a refusal instead
    // of just closing, and the link still works for the correct try that follows.
    const auto wrong = pair(device, PairRequest::qr, Bytes(16, 0));
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->ok);
    // Unlike the code's key, this one is derived from the link's secret alone; the link carries
    // the host's fingerprint separately.
    const auto key = PairingProof::qrKey(link.secret);
    const auto result = pair(device, PairRequest::qr, key);
    ASSERT_TRUE(result);
    EXPECT_TRUE(PairingExchange::accepted(*result, key, host->fingerprint(), device.fingerprint()));

    // The same state folder keeps the key and the paired device.
    const auto fingerprint = host->fingerprint();
    // The old host is gone before the new one opens the same state folder.
    host.reset();
    startHost();
    EXPECT_EQ(host->fingerprint(), fingerprint);
    ScriptedClient client(device);
    // Pins the fingerprint from before the restart, as a paired device would. The port is asked
    // for again, since the system may pick another.
    ASSERT_TRUE(client.connect(host->port(), RemoteTLS::sessionALPN, fingerprint));
    client.send(K::hello, Hello::forThisDevice());
    // A window list instead of a goodbye shows that the pairing was read back from the state
    // folder.
    EXPECT_TRUE(client.awaitKind(K::windowList));
}

TEST_F(TestHostTest, AWrongCodeCostsATry) {
    startHost();
    const auto device = deviceIdentity();
    std::string other = host->pairingCode();
    // Changes exactly one digit and always to a different one: a leading 4 becomes 0, a leading 0
    // becomes 1.
    other[0] = other[0] == '0' ? '1' : '0'; // fails the proof; the check digit does not matter here
    const auto key = PairingProof::codeKey(other, host->fingerprint());
    const auto result = pair(device, PairRequest::code, *key);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->reason, PairResult::code);
    // The answer tells the device how many tries remain: one fewer than the full number after this
    // first mistake.
    EXPECT_EQ(result->triesLeft, HostPairing::codeTries - 1);
    EXPECT_TRUE(host->pairedDevices().empty());
}

// The code's key derivation runs beside the sessions: pictures keep coming while it runs.
TEST_F(TestHostTest, APairingByCodeDoesNotHoldUpOtherSessionsPictures) {
    // Lets the viewer in without pairing, so that the only code derivation the host runs is the
    // one being measured against.
    options.openDoor = true;
    startHost();
    // About how long the host's derivation takes on this machine.
    const auto derivationStart = std::chrono::steady_clock::now();
    // Does the same derivation here to time it. The key is then used for the pairing itself.
    const auto key = PairingProof::codeKey(host->pairingCode(), host->fingerprint());
    const auto derivation = std::chrono::steady_clock::now() - derivationStart;

    const auto watching = deviceIdentity();
    const auto pairingDevice = deviceIdentity();
    ScriptedClient viewer(watching);
    ASSERT_TRUE(viewer.connect(host->port(), RemoteTLS::sessionALPN, host->fingerprint()));
    viewer.send(K::hello, Hello::forThisDevice());
    // Waits for a first picture, so the stream is already running when the pairing starts.
    ASSERT_TRUE(viewer.awaitKind(K::frame));
    // Written by the test's thread and read by the watcher, hence atomic.
    std::atomic<bool> pairing{true};
    // Only the watcher adds to this while it runs, and the test reads it after join, so it needs
    // no lock.
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::thread watcher([&] {
        // Ends when the pairing is over; the limit of 1000 pictures, about 50 seconds at 20 a
        // second, keeps it from running on.
        for (int i = 0; i < 1000 && pairing; ++i) {
            if (viewer.awaitKind(K::frame, std::chrono::milliseconds(2000))) {
                arrivals.push_back(std::chrono::steady_clock::now());
            }
        }
    });
    const auto pairingStart = std::chrono::steady_clock::now();
    const auto result = pair(pairingDevice, PairRequest::code, *key);
    // The flag has to be cleared before the join, or the watcher would go on to its limit. It may
    // still finish the wait it is in.
    pairing = false;
    watcher.join();
    ASSERT_TRUE(result && result->ok);
    // Starts from the moment pairing began, so a delay before the first picture counts as a gap
    // too.
    auto previous = pairingStart;
    auto longest = std::chrono::steady_clock::duration::zero();
    for (const auto at : arrivals) {
        longest = std::max(longest, at - previous);
        previous = at;
    }
    // At 20 pictures a second the gaps are about 50 ms; a derivation on the session queue would
    // open one as long as the derivation itself.
    EXPECT_LT(longest, derivation * 3 / 4) << "derivation "
                                            << std::chrono::duration_cast<std::chrono::milliseconds>(derivation).count()
                                            << " ms";
}

TEST_F(TestHostTest, OpenDoorAdmitsAnUnpairedDeviceAndAStoppingHostSaysItQuits) {
    options.openDoor = true;
    startHost();
    const auto device = deviceIdentity();
    ScriptedClient client(device);
    ASSERT_TRUE(client.connect(host->port(), RemoteTLS::sessionALPN, host->fingerprint()));
    client.send(K::hello, Hello::forThisDevice());
    // The session must be up and sending before the host is stopped.
    ASSERT_TRUE(client.awaitKind(K::frame));
    // Destroying the host is the stop. The client's side stays open, so it can still read the
    // goodbye and then the end.
    host.reset();
    const auto goodbye = client.awaitKind(K::goodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(Wire::decode<Goodbye>(goodbye->payload)->reason, Goodbye::quit);
    EXPECT_TRUE(client.awaitEnd());
}

TEST_F(TestHostTest, ConnectionsThatStallInTheHandshakeAreDroppedAndKeepNoClientOut) {
    options.openDoor = true;
    // Short, so the stalled connections are dropped well within the test's waiting time.
    options.handshakeTimeout = 0.3;
    startHost();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(host->port());
    std::vector<int> stalled;
    // Opens a hundred connections that begin a handshake and never go on.
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The header announces a record of 512 bytes (0x0200) and none of them follow, so the host
        // is left waiting for the rest.
        const std::uint8_t start[] = {0x16, 0x03, 0x01, 0x02, 0x00}; // 5 bytes of a ClientHello
        (void)::send(fd, start, sizeof start, MSG_NOSIGNAL);
        stalled.push_back(fd);
    }
    const auto device = deviceIdentity();
    ScriptedClient client(device);
    // Connects after all the stalled ones and must still get through to live pictures.
    ASSERT_TRUE(client.connect(host->port(), RemoteTLS::sessionALPN, host->fingerprint()));
    client.send(K::hello, Hello::forThisDevice());
    EXPECT_TRUE(client.awaitKind(K::frame));
    for (const int fd : stalled) {
        pollfd entry{fd, POLLIN, 0};
        // poll returns 1 when the socket is readable or hung up, and 0 when the time runs out.
        // Three seconds is ten times the handshake limit.
        EXPECT_EQ(::poll(&entry, 1, 3000), 1) << "the host closes a stalled connection";
        ::close(fd);
    }
}

TEST_F(TestHostTest, TransportMisbehaviourFailsTheHandshake) {
    struct Case {
        const char* what;
        bool wrongKey;
        bool refuseCertificate;
    };
    // Each round sets both switches, so the first case's wrong key does not carry over into the
    // second.
    for (const auto& c : {Case{"another key", true, false}, Case{"client certificate refused", false, true}}) {
        SCOPED_TRACE(c.what);
        options.wrongKey = c.wrongKey;
        options.refuseClientCertificate = c.refuseCertificate;
        // With the door open, a missing pairing cannot be the reason the connection fails.
        options.openDoor = true;
        startHost();
        const auto device = deviceIdentity();
        ScriptedClient client(device);
        // The outcome is kept and not asserted, because connect may still succeed when it is the
        // client's certificate that is refused.
        const bool ready = client.connect(host->port(), RemoteTLS::sessionALPN, host->fingerprint());
        if (ready) {
            // TLS 1.3: a refused client certificate shows at the first read.
            client.send(K::hello, Hello::forThisDevice());
            EXPECT_FALSE(client.awaitKind(K::windowList));
        }
        // Waits for the connection to end before asking for the failure, which might not be known
        // earlier.
        ASSERT_TRUE(client.awaitEnd());
        const auto failure = client.failure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain, NetworkError::Domain::tls) << failure->description();
        // Stops this round's host before the next one starts with the same state folder and record
        // file.
        host.reset();
    }
}

TEST_F(TestHostTest, ScenarioPlaysOnEveryAddressOfOneRunAndBreachesAreRecorded) {
    const auto scenario = folder / "scenario.json";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the host reads it.
    std::ofstream(scenario) << R"({"actions":[
        {"at":0.1,"send":"toviHostMute","byte":2},
        {"at":0.4,"goodbye":{"reason":"update","message":"Update first.","minimumVersion":"9.0","reconnect":false}}]})";
    options.scenarioFile = scenario.string();
    options.openDoor = true;
    // A second address like the first, also with port 0, so the system picks a different free port
    // for it.
    ParsedAddress second = options.listen;
    second.port = 0;
    options.moreListen = {second};
    startHost();
    const auto ports = host->ports();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0], ports[1]);
    const auto device = deviceIdentity();
    // Empty in the first round; from the second on it holds the launch ID that the other address
    // gave.
    std::optional<std::string> launch;
    for (const auto port : ports) {
        ScriptedClient client(device);
        ASSERT_TRUE(client.connect(port, RemoteTLS::sessionALPN, host->fingerprint()));
        client.send(K::hello, Hello::forThisDevice());
        const auto list = client.awaitKind(K::windowList);
        ASSERT_TRUE(list);
        const auto launchID = Wire::decode<WindowList>(list->payload)->launchID;
        if (launch) {
            EXPECT_EQ(launchID, launch) << "one run, one launch ID";
        }
        launch = launchID;
        // The host notes this breach in its record and keeps the session going, as the messages
        // awaited below show.
        client.send(K::frame, Bytes(4, 0)); // only a host sends pictures
        // The host's own mute state comes after the hello; the scenario's follows.
        const auto own = client.awaitKind(K::toviHostMute);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->payload, Bytes{0});
        const auto mute = client.awaitKind(K::toviHostMute);
        ASSERT_TRUE(mute);
        EXPECT_EQ(mute->payload, Bytes{2});
        const auto goodbye = client.awaitKind(K::goodbye);
        ASSERT_TRUE(goodbye);
        // Arrives on both addresses, so the scenario plays from its start for each connection.
        EXPECT_EQ(*Wire::decode<Goodbye>(goodbye->payload), (Goodbye{"update", "Update first.", "9.0", false}));
        EXPECT_TRUE(client.awaitEnd());
    }
    std::vector<Json> errors;
    for (const auto& line : record()) {
        if (line.contains("error")) errors.push_back(line);
    }
    // One error for each of the two connections, though both write to the same record file.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0]["error"], "a client does not send frame");
    // The connection value shows which session each breach belongs to.
    EXPECT_NE(errors[0]["connection"], errors[1]["connection"]);
}

} // namespace
} // namespace tovi::testhost
