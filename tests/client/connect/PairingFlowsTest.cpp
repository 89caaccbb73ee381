// The pairing flows on virtual time over scripted connections: the busy retry, the watch after a
// pairing, proofs that must not save, the ask with its withdrawal and the cable path.
#include <gtest/gtest.h>

#include "FakeDial.h"
#include "connect/PairingFlows.h"
#include "testing/TestKeys.h"
#include "tovi/core/Base64URL.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/host/pairing/PairingExchangeHost.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairingProof.h"

namespace tovi {
namespace {

using Kind = PairingProblem::Kind;

// Plays the app around the flows. Calls from the flows are appended to vectors or counted, and
// their questions are answered from plain fields, so a test sets a field before the flow asks and
// reads the vectors after run(). It decides nothing itself.
struct Host final : PairingHost {
    void setStatus(const std::string& line) override { statusLine = line; }
    std::string status() const override { return statusLine; }
    bool connected() const override { return isConnected; }
    void dialSaved(const std::string& macID) override { dialled.push_back(macID); }
    // Keeps the Mac ID and the pin and drops the target and the last argument, so a test can check
    // which key was demanded here but not which address was given.
    void connectPinned(const std::string& macID, const HomeDialer::Target&, const Bytes& pin, const std::string&) override {
        pinned.emplace_back(macID, pin);
    }
    void abandonAfterPairing(bool away) override { abandoned.push_back(away); }
    // The pin stays optional in the record, so binding a session without a key can be told apart
    // from binding it to one.
    void bindSession(const std::string& macID, const std::optional<Bytes>& pin) override { bound.emplace_back(macID, pin); }
    std::vector<std::pair<std::string, std::optional<Bytes>>> bound;
    // Answers before it returns, so the flow gets its answer while it is still inside its own call
    // to confirmCable. The count lets a test prove that no question was put.
    void confirmCable(const std::string&, std::function<void(bool)> answer) override {
        ++cableQuestions;
        answer(cableConfirmed);
    }
    std::optional<PairingTarget> sessionPairingTarget() const override { return target; }
    std::optional<SignedMacInfo::Verified> verifiedMacInfo() const override { return verified; }
    std::vector<FoundMac> rows() const override { return rowList; }
    std::optional<Bytes> savedPin(const std::string&) const override { return pin; }
    void markNewKey(const std::string& macID) override { newKeys.push_back(macID); }
    std::vector<FoundMac> rowList;
    // savedPin returns this for whatever Mac ID it is asked about. Empty means that no key is
    // known yet.
    std::optional<Bytes> pin;
    std::vector<std::string> newKeys;
    // Empty stands for a session without a pairing target of its own; the overlay flow must then
    // look to the verified description for addresses.
    std::optional<PairingTarget> target;
    std::optional<SignedMacInfo::Verified> verified;
    std::string statusLine;
    bool isConnected = false;
    bool cableConfirmed = false;
    int cableQuestions = 0;
    std::vector<std::string> dialled;
    std::vector<std::pair<std::string, Bytes>> pinned;
    std::vector<bool> abandoned;
};

// Appends without replacing, so recording the same Mac twice shows up as a size of 2, and
// displayName then goes by the first entry.
struct Recorder final : PairingRecorder {
    void record(const SavedMac& mac, const std::optional<std::string>&) override { saved.push_back(mac); }
    std::string displayName(const std::string& macID) const override {
        for (const auto& mac : saved) {
            if (mac.macID == macID) return mac.name;
        }
        return "Mac";
    }
    std::vector<SavedMac> saved;
};

// Holds one complete setup: the flows, three schedulers moved by hand, scripted connections and
// the two fakes. Nothing happens until a scheduler is run, so tests go step by step: start a flow,
// run(), ready(i), answer(i, ...). The index i counts dials in the order they were made, which is
// why a retry is connection 1.
struct Lab {
    Lab() {
        // The callbacks capture this and read device, dial and cable when they are called. A test
        // may therefore set lab.cable after construction, but a Lab has to stay where it was
        // built.
        PairingEnvironment env{main, network, worker,
                               [this]() -> std::variant<RemoteIdentity, DeviceIdentity::IdentityError> { return device; },
                               [this](const RemoteIdentity&) { return dial.factory(); },
                               [] { return 1.8e9; },
                               "Test Computer",
                               std::nullopt,
                               {},
                               [this](const SessionConnection&) { return cable; }};
        flows = PairingFlows::make(std::move(env), host, recorder);
        // The ID is derived from the fingerprint, so the link's ID and key agree as they must. The
        // test with another macID in the answer depends on this.
        link.macID = MacID::make(macFingerprint);
        link.fingerprint = macFingerprint;
        // acceptance() derives its proof key from this same secret, so its answer passes the check
        // for this link.
        link.secret = Bytes(16, 7);
        link.name = "Studio";
        link.port = 7455;
        link.addresses = {{"10.0.0.2", std::nullopt, ParsedAddress::Kind::ipv4}};
    }
    // An exchange still waiting ends at its time limit: it holds its connection, whose handler
    // holds it, until then.
    ~Lab() {
        // Sixteen seconds is one more than the exchange's fifteen-second limit, so an exchange
        // begun at any earlier moment of the test has run out. run() then carries out what the
        // timeout passed on to the other schedulers.
        network->advance(Seconds(16));
        run();
    }
    void run() {
        // Work on one scheduler can post to another, so the rounds go on until one of them finds
        // nothing to do. The counts are added rather than joined with ||, which would skip the
        // later schedulers once one had work. The cap of 20 ends the loop if tasks keep posting
        // new ones.
        for (int i = 0; i < 20 && (main->runPending() + network->runPending() + worker->runPending()) > 0; ++i) {}
    }
    void later(double seconds) {
        // Moves the main scheduler, which times the busy wait and the watch after a pairing. The
        // exchange's own limit counts on the network scheduler, so it does not run out here
        // however long the wait is.
        main->advance(Seconds(seconds));
        run();
    }
    fakes::FakeConnection& connection(std::size_t index) { return *dial.made.at(index); }
    void ready(std::size_t index) {
        // Reports the connection as up, with the lab Mac's key as the peer's and the pairing
        // protocol agreed. The flow sends its request in answer to this.
        connection(index).becomeReady(macFingerprint, "orrel-pair/1");
        run();
    }
    PairRequest request(std::size_t index) {
        // Expects the first chunk sent to be one whole frame: the header is skipped and the rest
        // decoded. Call it after ready(); at(0) throws if nothing has been sent.
        const auto& bytes = connection(index).sent.at(0);
        return *Wire::decode<PairRequest>(ByteView(bytes).subspan(StreamMessage::headerLength));
    }
    void answer(std::size_t index, const PairResult& result) {
        const auto frame = StreamMessage{StreamMessageKind::pairResult, 0, false, Wire::encode(result)}.serialized();
        // Header and payload arrive as two deliveries with a run in between, so the reader has to
        // remember the header and wait for the rest instead of expecting a frame in one piece.
        connection(index).deliver(Bytes(frame.begin(), frame.begin() + StreamMessage::headerLength));
        run();
        connection(index).deliver(Bytes(frame.begin() + StreamMessage::headerLength, frame.end()));
        run();
    }
    // Builds the answer of a Mac that knows the link's secret: a proof over both fingerprints and
    // a 32-byte recognition key. Tests for bad answers start from this and spoil one field.
    PairResult acceptance() const {
        return PairingExchange::acceptance(PairingProof::qrKey(link.secret), macFingerprint, device.fingerprint(), "Studio",
                                           Bytes(32, 9));
    }

    // Members are built in the order they are declared: dial takes a reference to *network, so the
    // schedulers have to stand above it.
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualScheduler> network = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualScheduler> worker = std::make_shared<ManualScheduler>();
    fakes::FakeDial dial{*network};
    Host host;
    Recorder recorder;
    RemoteIdentity device = fixtures::identityOf(fixtures::deviceKey());
    Bytes macFingerprint = fixtures::identityOf(fixtures::macKey()).fingerprint();
    CableAnswer cable;
    PairLink link;
    // Declared last so that this reference is released first, while the host and the recorder that
    // the flows were made with still exist.
    std::shared_ptr<PairingFlows> flows;
};

// Without a value the client chooses the wait itself, which is one second.
PairResult busy(std::optional<double> retryAfter) {
    return PairingExchange::refusal(PairResult::busy, std::nullopt, retryAfter);
}

TEST(PairingFlowsTest, BusyIsRetriedOnceAfterTheClampedWait) {
    Lab lab;
    lab.flows->pair(lab.link, false, false);
    lab.run();
    ASSERT_EQ(lab.dial.made.size(), 1u);
    EXPECT_EQ(lab.connection(0).request.alpn, "orrel-pair/1");
    EXPECT_EQ(lab.connection(0).request.pin, lab.macFingerprint);
    lab.ready(0);
    EXPECT_EQ(lab.request(0).method, "qr");
    EXPECT_EQ(lab.request(0).name, "Test Computer");
    lab.answer(0, busy(60));
    // The wait is not shown to the person: the phase stays at working, as if the first attempt
    // were still going on.
    EXPECT_EQ(lab.flows->pairing(), PairingPhase::working("Pairing with Studio\u2026"));
    lab.later(9.9);
    EXPECT_EQ(lab.dial.made.size(), 1u) << "60 s is held to 10 s, not less";
    // Brings the total to 10.0 seconds, the longest wait allowed, and the second dial appears. The
    // 9.9 before it shows that the wait is not cut shorter.
    lab.later(0.1);
    ASSERT_EQ(lab.dial.made.size(), 2u);
    lab.ready(1);
    // The one repetition is used up, so this busy is final and becomes a notPairing failure,
    // although it names no wait of its own.
    lab.answer(1, busy(std::nullopt));
    EXPECT_EQ(lab.flows->pairing(), PairingPhase::failed(PairingProblem::of(Kind::notPairing, "Studio")));
    EXPECT_TRUE(lab.recorder.saved.empty());
}

TEST(PairingFlowsTest, ACancelDuringTheBusyWaitStopsTheRepetition) {
    Lab lab;
    lab.flows->pair(lab.link, false, false);
    lab.run();
    lab.ready(0);
    // A wait of 0 is raised to 0.2 seconds. Virtual time has not got that far when answer()
    // returns, so the cancel falls inside the wait; the five seconds after it would have brought
    // the second dial.
    lab.answer(0, busy(0));
    lab.flows->cancelPairing();
    lab.later(5);
    EXPECT_EQ(lab.dial.made.size(), 1u);
    EXPECT_TRUE(lab.flows->pairing().isIdle());
}

TEST(PairingFlowsTest, APairingIsRecordedPinnedAndWatchedForTenSeconds) {
    // The two runs differ in one thing: whether the host reports a session by the time the watch
    // ends.
    for (const bool connects : {false, true}) {
        Lab lab;
        lab.flows->pair(lab.link, false, false);
        lab.run();
        lab.ready(0);
        lab.answer(0, lab.acceptance());
        ASSERT_EQ(lab.recorder.saved.size(), 1u);
        const auto& saved = lab.recorder.saved[0];
        EXPECT_EQ(saved.fingerprint, Base64URL::encode(lab.macFingerprint));
        EXPECT_EQ(saved.macID, lab.link.macID);
        EXPECT_EQ(saved.method, "qr");
        // The address that answered and its port, joined by a bar, so that a later dial can begin
        // with it.
        EXPECT_EQ(saved.lastWorked, "10.0.0.2|7455");
        EXPECT_EQ(lab.host.dialled, std::vector<std::string>{lab.link.macID});
        EXPECT_EQ(lab.flows->pairing(), PairingPhase::paired("Studio"));
        EXPECT_TRUE(lab.connection(0).cancelled) << "the pairing connection is never handed on";
        // Set after the pairing is done, so the host still has no session while the flow records
        // the Mac and asks for the dial. The watch sees the new value.
        lab.host.isConnected = connects;
        lab.later(9.9);
        EXPECT_TRUE(lab.flows->pairing().isPaired());
        lab.later(0.1);
        if (connects) {
            EXPECT_TRUE(lab.flows->pairing().isPaired());
            EXPECT_TRUE(lab.host.abandoned.empty());
        } else {
            EXPECT_TRUE(lab.flows->pairing().isIdle());
            // The watch gives up the connection and not the pairing: the host is told once, and
            // the status line offers the saved Mac for another tap.
            EXPECT_EQ(lab.host.abandoned, std::vector<bool>{true});
            EXPECT_EQ(lab.host.statusLine, "Studio is saved. Tap it to connect.");
        }
    }
}

TEST(PairingFlowsTest, NothingIsSavedWithoutAValidProofAndKey) {
    // Serves just to build answers. Each Lab uses the same fixture keys and link secret, so an
    // acceptance made by this one is valid in the others until a field is changed.
    Lab probe;
    auto wrongProof = probe.acceptance();
    wrongProof.proof = Base64URL::encode(Bytes(32, 1));
    auto shortKey = probe.acceptance();
    // One byte short of the 32 that a good answer carries. The proof is left as it was, so a valid
    // proof alone is not enough to save.
    shortKey.recognitionKey = Base64URL::encode(Bytes(31, 1));
    auto noKey = probe.acceptance();
    noKey.recognitionKey.reset();
    auto otherMac = probe.acceptance();
    // The ID no longer belongs to the key that the connection presented, so the answer is turned
    // down with its proof untouched.
    otherMac.macID = "AAAAAAAAAAAAAAAA";
    for (const auto& answer : {wrongProof, shortKey, noKey, otherMac}) {
        Lab lab;
        lab.flows->pair(lab.link, false, false);
        lab.run();
        lab.ready(0);
        lab.answer(0, answer);
        EXPECT_TRUE(lab.recorder.saved.empty());
        // The four faults end in the same problem, which names the address dialled and not the
        // Mac's name.
        EXPECT_EQ(lab.flows->pairing(), PairingPhase::failed(PairingProblem::of(Kind::proofFailed, "10.0.0.2")));
    }
}

TEST(PairingFlowsTest, TheExchangeEndsAfterFifteenSecondsWithoutAnAnswer) {
    Lab lab;
    lab.flows->pair(lab.link, false, false);
    lab.run();
    lab.ready(0);
    // The limit counts on the network scheduler, so that is the one to move; later() would leave
    // it standing. Silence ends in the same proofFailed as a wrong proof does.
    lab.network->advance(Seconds(15));
    lab.run();
    EXPECT_EQ(lab.flows->pairing(), PairingPhase::failed(PairingProblem::of(Kind::proofFailed, "10.0.0.2")));
}

HomeAsk askFor(std::string name) {
    HomeAsk ask;
    // Has to come before the move on the next line, because the row and the label of the target
    // both read name.
    ask.target = {{"10.0.0.5", 7455}, std::nullopt, false, "network:" + name, name};
    ask.name = std::move(name);
    return ask;
}

TEST(PairingFlowsTest, AShownCodeIsWithdrawnWhenTheAskIsCancelled) {
    Lab lab;
    lab.flows->startAsk(askFor("Studio"), false);
    lab.run();
    EXPECT_EQ(lab.host.statusLine, "Pairing with Studio\u2026");
    lab.ready(0);
    EXPECT_EQ(lab.request(0).method, "ask");
    // The ask asks for a code to be shown, so there is no secret yet to prove and the proof is
    // sent empty.
    EXPECT_EQ(lab.request(0).proof, "");
    EXPECT_FALSE(lab.request(0).cable.has_value());
    // The answer "shown" travels as a refusal because nothing has been paired, yet it does not end
    // the ask: homeAsk() stays set and goes to its shown phase.
    lab.answer(0, PairingExchange::refusal(PairResult::shown));
    ASSERT_TRUE(lab.flows->homeAsk());
    EXPECT_EQ(lab.flows->homeAsk()->phase, HomeAsk::Phase::shown);
    EXPECT_EQ(lab.host.statusLine, "Studio is showing a code. Paste its pairing link below, or type the code.");

    // The first exchange is over by now, so taking the code back needs a dial of its own. It goes
    // to the same address and demands the key that the first connection presented.
    lab.flows->cancelHomeAsk(true);
    lab.run();
    EXPECT_EQ(lab.host.statusLine, "Looking for Macs on this network");
    ASSERT_EQ(lab.dial.made.size(), 2u);
    EXPECT_EQ(lab.connection(1).request.host, "10.0.0.5");
    EXPECT_EQ(lab.connection(1).request.pin, lab.macFingerprint) << "only the Mac that showed the code";
    lab.ready(1);
    EXPECT_EQ(lab.request(1).method, "cancel");
}

TEST(PairingFlowsTest, ASavedMacShowingAnotherKeyIsAskedAtItsNextRowThenMarked) {
    Lab lab;
    lab.host.pin = lab.macFingerprint;
    // Two rows carry the same Mac ID at different addresses: the ask starts at the first, and the
    // second is the one left to try.
    for (const std::string host : {"10.0.0.5", "10.0.0.6"}) {
        FoundMac row;
        row.name = "Studio " + host;
        row.endpoint = net::Endpoint{host, 7455};
        row.macID = lab.link.macID;
        lab.host.rowList.push_back(row);
    }
    auto ask = askFor("Studio");
    ask.target.row = lab.host.rowList[0].id();
    ask.savedID = lab.link.macID;
    lab.flows->startAsk(ask, false);
    lab.run();
    EXPECT_EQ(lab.connection(0).request.pin, lab.macFingerprint);
    // A TLS failure under the saved pin is no verdict yet. Another row with this ID may still
    // present the right key, so the flow moves on to it without marking the Mac.
    lab.connection(0).report(net::ConnectionState::failed, NetworkError::tls(-9808));
    lab.run();
    ASSERT_EQ(lab.dial.made.size(), 2u);
    EXPECT_EQ(lab.connection(1).request.host, "10.0.0.6");
    EXPECT_EQ(lab.host.statusLine, "Pairing with Studio 10.0.0.6\u2026");
    // Now both rows have failed, so no third dial follows and the Mac is marked once as having a
    // new key.
    lab.connection(1).report(net::ConnectionState::failed, NetworkError::tls(-9808));
    lab.run();
    EXPECT_EQ(lab.dial.made.size(), 2u);
    EXPECT_EQ(lab.host.newKeys, std::vector<std::string>{lab.link.macID});
    // The line starts with "Mac" because nothing was recorded in this test, so displayName falls
    // back to that word.
    EXPECT_EQ(lab.host.statusLine, "Mac has a new key since this computer paired. Tap it to pair again.");
}

TEST(PairingFlowsTest, AskRefusalsEndTheAskWithTheirLines) {
    // Pairs an answer with the status line it must leave. The "policy" row brings its own message,
    // which is shown word for word in place of a built sentence.
    const struct {
        PairResult result;
        std::string line;
    } cases[] = {
        {PairingExchange::refusal(PairResult::locked), "Unlock Studio, then tap it again."},
        {PairingExchange::refusal(PairResult::openOnMac),
         "Studio didn\u2019t show a code. On the Mac, choose Pair iPhone or iPad\u2026 in the Velnor Tovi menu, then tap "
         "Studio again."},
        {PairingExchange::refusal("policy", std::nullopt, std::nullopt, "Ask IT first."), "Ask IT first."},
    };
    for (const auto& c : cases) {
        Lab lab;
        lab.flows->startAsk(askFor("Studio"), false);
        lab.run();
        lab.ready(0);
        lab.answer(0, c.result);
        // Unlike "shown", these reasons end the ask, so there is no code to withdraw later.
        EXPECT_FALSE(lab.flows->homeAsk());
        EXPECT_EQ(lab.host.statusLine, c.line);
    }
}

TEST(PairingFlowsTest, CablePairingOnlyOnCableHardwareOrWithThePersonsConsent) {
    // Rows run from no doubt to no cable: {true, true} claims the cable without asking, {true,
    // false} claims it if the person agrees, and {false, false} neither asks nor claims, even
    // though the host would have said yes.
    const struct {
        CableAnswer cable;
        bool confirmed;
        bool claims;
        int questions;
    } cases[] = {
        {{true, true}, false, true, 0},
        {{true, false}, true, true, 1},
        {{true, false}, false, false, 1},
        {{false, false}, true, false, 0},
    };
    for (const auto& c : cases) {
        Lab lab;
        lab.cable = c.cable;
        lab.host.cableConfirmed = c.confirmed;
        lab.flows->startAsk(askFor("Studio"), false);
        lab.run();
        lab.ready(0);
        EXPECT_EQ(lab.host.cableQuestions, c.questions);
        // The field is optional; comparing with true counts both an absent value and false as no
        // claim.
        EXPECT_EQ(lab.request(0).cable == true, c.claims);
        // Carries no proof at all. It may save a Mac if the request claimed the cable; without
        // that claim the very same answer ends as a failed proof, so a Mac cannot turn an ordinary
        // ask into a cable pairing.
        PairResult accepted;
        accepted.ok = true;
        accepted.method = "cable";
        accepted.macID = MacID::make(lab.macFingerprint);
        accepted.recognitionKey = Base64URL::encode(Bytes(32, 3));
        lab.answer(0, accepted);
        EXPECT_EQ(lab.recorder.saved.size(), c.claims ? 1u : 0u);
        EXPECT_TRUE(lab.flows->pairing().isIdle()) << "the cable pairing leaves the phase alone";
        if (c.claims) {
            EXPECT_EQ(lab.recorder.saved[0].method, "cable");
            EXPECT_EQ(lab.host.statusLine, "Paired with Studio over the cable.");
            // The session is opened with the key seen during the pairing, so it must reach the
            // same Mac.
            ASSERT_EQ(lab.host.pinned.size(), 1u);
            EXPECT_EQ(lab.host.pinned[0].second, lab.macFingerprint);
        } else {
            EXPECT_EQ(lab.host.statusLine,
                      "Pairing didn\u2019t finish: Studio couldn\u2019t show it knows the code. Tap it to try again.");
        }
    }
}

TEST(PairingFlowsTest, TypedCodeAndAddressChecksComeFirst) {
    // Each row has a single fault: the first three pair a good code with a bad address, the last
    // two a good address with a bad code. The table therefore does not settle which check wins
    // when both are wrong.
    const struct {
        std::string code, address;
        Kind problem;
    } cases[] = {
        {"572049183320", "", Kind::address},
        {"572049183320", "fe80::1%eth0", Kind::zone},
        {"572049183320", "velnortovi://pair?v=1", Kind::notALink},
        {"57204918332", "10.0.0.2", Kind::codeLength},
        {"572049183321", "10.0.0.2", Kind::codeTypo},
    };
    for (const auto& c : cases) {
        Lab lab;
        lab.flows->pairTyped(c.code, c.address, false);
        lab.run();
        ASSERT_TRUE(lab.flows->pairing().problem()) << c.address;
        EXPECT_EQ(lab.flows->pairing().problem()->kind, c.problem) << c.address;
        EXPECT_TRUE(lab.dial.made.empty());
    }
}

TEST(PairingFlowsTest, AnInternetAddressIsNeverDialledForPairing) {
    Lab lab;
    // The code passes its check, so the address alone stops the pairing. The person reads the same
    // text as for an address that stayed silent, though no connection was made.
    lab.flows->pairTyped("572049183320", "8.8.8.8", false);
    lab.run();
    EXPECT_TRUE(lab.dial.made.empty());
    EXPECT_EQ(lab.flows->pairing(), PairingPhase::failed(PairingProblem::of(Kind::nothingAnswered, "8.8.8.8")));
}

TEST(PairingFlowsTest, OverAStreamTheAskKeepsOneLineAndIsWithdrawnOnCancel) {
    Lab lab;
    // This target brings the Mac's fingerprint along, so the very first dial is already pinned.
    const PairingTarget target{{{"10.0.0.7", 7455}, std::nullopt, false, std::nullopt, "this session\u2019s Mac"},
                               lab.macFingerprint};
    lab.flows->askOverStream(target, "Studio", false);
    lab.run();
    EXPECT_EQ(lab.flows->overlayAskLine(), "Asking Studio for a code\u2026");
    EXPECT_EQ(lab.connection(0).request.pin, lab.macFingerprint);
    lab.ready(0);
    lab.answer(0, busy(0.5));
    EXPECT_EQ(lab.flows->overlayAskLine(), "Asking Studio for a code\u2026") << "a first busy keeps the line";
    // In place before the half second is over, so the session still has its target when the
    // repetition and later the withdrawal are due. A wait of 0.5 lies within the bounds and is
    // kept as it is.
    lab.host.target = target;
    lab.later(0.5);
    ASSERT_EQ(lab.dial.made.size(), 2u);
    lab.ready(1);
    lab.answer(1, PairingExchange::refusal(PairResult::shown));
    EXPECT_EQ(lab.flows->overlayAskLine(), "Studio is showing a code now.");
    // Connection 0 was the busy attempt and connection 1 the repetition, so the withdrawal is the
    // third dial, index 2.
    lab.flows->endOverlayAsk(true);
    lab.run();
    EXPECT_FALSE(lab.flows->overlayAskLine());
    ASSERT_EQ(lab.dial.made.size(), 3u);
    lab.ready(2);
    EXPECT_EQ(lab.request(2).method, "cancel");
}

TEST(PairingFlowsTest, AnOverlayCodeAtHomeBindsTheRunningSessionAndTakesItsVerifiedDescription) {
    Lab lab;
    lab.host.isConnected = true;
    lab.host.target = PairingTarget{{{"10.0.0.7", 7455}, std::nullopt, false, std::nullopt, "this session\u2019s Mac"},
                                    lab.macFingerprint};
    MacInfo info;
    info.macID = lab.link.macID;
    info.name = "Studio Pro";
    info.issuedAt = 1.7e9;
    info.remoteAccess = true;
    info.remotePort = 7460;
    info.addresses = {{"100.90.1.2", std::nullopt, "vpn", ""}, {"169.254.3.4", std::nullopt, "lan", ""}};
    // The signed description comes with the fingerprint it was verified for. Its name, port and
    // addresses go into the saved Mac, so "Studio Pro" replaces the "Studio" given in the call and
    // in the answer.
    lab.host.verified = SignedMacInfo::Verified{info, lab.macFingerprint};
    const std::string code = "572049183320";
    lab.flows->pairOverlayTyped("5720-4918-3320", "Studio");
    lab.run();
    ASSERT_EQ(lab.dial.made.size(), 1u);
    EXPECT_EQ(lab.connection(0).request.host, "10.0.0.7");
    EXPECT_EQ(lab.connection(0).request.pin, lab.macFingerprint);
    lab.ready(0);
    EXPECT_EQ(lab.request(0).method, "code");
    // The key is derived from the bare digits, while the flow was given the code with hyphens. The
    // proof matches if the flow removes them before it derives its own key.
    const auto key = *PairingProof::codeKey(code, lab.macFingerprint);
    lab.answer(0, PairingExchange::acceptance(key, lab.macFingerprint, lab.device.fingerprint(), "Studio", Bytes(32, 9)));
    ASSERT_EQ(lab.recorder.saved.size(), 1u);
    const auto& saved = lab.recorder.saved[0];
    EXPECT_EQ(saved.name, "Studio Pro");
    EXPECT_EQ(saved.remotePort, 7460);
    EXPECT_EQ(saved.addresses.size(), 1u) << "the link-local address is left out";
    EXPECT_EQ(saved.infoIssuedAt, 1.7e9);
    EXPECT_EQ(saved.homeTLS, true);
    // The session already running is tied to the new key instead of being replaced.
    ASSERT_EQ(lab.host.bound.size(), 1u);
    EXPECT_EQ(lab.host.bound[0].second, lab.macFingerprint);
    EXPECT_TRUE(lab.host.pinned.empty()) << "no second session";
    EXPECT_EQ(lab.flows->pairing(), PairingPhase::paired("Studio Pro"));
    lab.later(10);
    EXPECT_TRUE(lab.flows->pairing().isPaired()) << "no watch after pairing over a stream";
}

// The host has no session target in either run. Without a verified description there is no address
// to go to, so the flow fails at once and dials nothing; with one, its VPN address is used.
TEST(PairingFlowsTest, AnOverlayCodeWithoutAHomeTargetDialsOnlyVerifiedAddresses) {
    for (const bool verified : {false, true}) {
        Lab lab;
        lab.host.isConnected = true;
        if (verified) {
            MacInfo info;
            info.macID = lab.link.macID;
            info.remotePort = 7455;
            info.addresses = {{"100.90.1.2", std::nullopt, "vpn", ""}};
            lab.host.verified = SignedMacInfo::Verified{info, lab.macFingerprint};
        }
        lab.flows->pairOverlayTyped("572049183320", "Studio");
        lab.run();
        if (!verified) {
            EXPECT_EQ(lab.flows->pairing(), PairingPhase::failed(PairingProblem::of(Kind::notPairing, "Studio")));
            EXPECT_TRUE(lab.dial.made.empty());
        } else {
            ASSERT_EQ(lab.dial.made.size(), 1u);
            EXPECT_EQ(lab.connection(0).request.host, "100.90.1.2");
        }
    }
}

} // namespace
} // namespace tovi
