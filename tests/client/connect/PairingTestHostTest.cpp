// Pairing with tovi-testhost over loopback: by the code it prints and by its link, away and at
// home, each scripted answer with its phase or status line, nothing saved without a valid proof,
// and the saved pin opening the next session.
#include <gtest/gtest.h>

#include "support/PairingRig.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/pairing/PairingCode.h"

namespace tovi {
namespace {

using Kind = PairingProblem::Kind;
using testing::PairingRig;
using testing::Program;

// The program is constructed first, in the initialiser list, so the body can read its output. Port
// 0 in --listen lets the system pick a free port, which has to be read back from the "listening
// on" line. If that line doesn't come, the constructor returns early and port stays 0, with key,
// code and link empty.
struct Host {
    explicit Host(std::vector<std::string> extra = {}) : program([&] {
        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--no-bonjour", "--size", "160x96", "--fps", "5"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }()) {
        const auto listening = program.await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        if (!listening) return;
        port = std::stoi((*listening)[1]);
        // 43 Base64URL characters hold 258 bits, enough for a 32-byte key without padding.
        key = *Base64URL::decode(program.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"))->str(1));
        const auto grouped = program.await(std::regex(R"(pairing code: (\d{4} \d{4} \d{4}))"));
        // The code keeps its printed grouping, three blocks of four digits with spaces between,
        // and is passed to the pairing calls in that form.
        code = grouped->str(1);
        link = program.await(std::regex(R"(pairing link: (\S+))"))->str(1);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    HomeAsk ask() const {
        HomeAsk out;
        // The program runs with --no-bonjour, so the target is filled in by hand with the port it
        // printed.
        out.target = {{"127.0.0.1", std::uint16_t(port)}, std::nullopt, false, "network:Test Mac", "Test Mac"};
        out.name = "Test Mac";
        return out;
    }
    Program program;
    int port = 0;
    Bytes key;
    std::string code, link;
};

// Whether a pinned session connection to the host completes its handshake.
bool sessionOpens(const Host& host, const Bytes& pin, const RemoteIdentity& identity) {
    // The connection's callbacks arrive on this scheduler, not on the test's thread, so the
    // outcome crosses over through a promise.
    ThreadScheduler queue("session.probe");
    auto connection = netDialFactory(std::make_shared<const RemoteIdentity>(identity))(
        {"127.0.0.1", host.port, std::string(RemoteTLS::sessionALPN), pin, {}});
    std::promise<bool> ready;
    // A connection can report ready and fail later. Setting a promise twice throws, so the
    // exchange lets just the first of the two outcomes through.
    std::atomic<bool> told{false};
    connection->setStateHandler([&](net::ConnectionState state, const std::optional<NetworkError>&) {
        if (state != net::ConnectionState::ready && state != net::ConnectionState::failed) return;
        if (!told.exchange(true)) ready.set_value(state == net::ConnectionState::ready);
    });
    connection->start(queue);
    auto future = ready.get_future();
    // No outcome within ten seconds counts as not opened. The && keeps get() from blocking after
    // such a timeout.
    const bool opened = future.wait_for(std::chrono::seconds(10)) == std::future_status::ready && future.get();
    connection->cancel();
    return opened;
}

TEST(PairingTestHostTest, AwayByTheCodeItPrintsThenTheNextSessionIsPinned) {
    Host host;
    ASSERT_NE(host.port, 0);
    PairingRig rig;
    // Flows, recorder and fake host belong to the rig's main thread, so the test reaches them
    // through onMain and takes copies of what it wants to compare.
    rig.onMain([&] { rig.flows->pairTyped(host.code, host.address(), false); });
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.phase(), PairingPhase::paired("Test Mac"));
    const auto saved = rig.onMain([&] { return rig.recorder.saved; });
    ASSERT_EQ(saved.size(), 1u);
    // Both the saved fingerprint and the Mac's ID must come from the key the program printed,
    // which ties the saved entry to this very host.
    EXPECT_EQ(saved[0].fingerprint, Base64URL::encode(host.key));
    EXPECT_EQ(saved[0].macID, MacID::make(host.key));
    EXPECT_EQ(saved[0].method, "code");
    EXPECT_EQ(saved[0].remotePort, host.port);
    EXPECT_EQ(saved[0].typedAddresses, std::vector<MacAddress>{}) << "loopback is no place to dial from elsewhere";
    EXPECT_EQ(saved[0].lastWorked, "127.0.0.1|" + std::to_string(host.port));
    EXPECT_TRUE(host.program.await(std::regex("paired with Rig Computer by code")));
    // The session uses the identity that took part in the pairing and the fingerprint as it was
    // saved, so this covers the whole round trip from proof to pinned connection.
    EXPECT_TRUE(sessionOpens(host, *Base64URL::decode(saved[0].fingerprint), *rig.identity));
    // This pin has the right length of 32 bytes, so the refusal comes from the mismatch and not
    // from a malformed pin.
    EXPECT_FALSE(sessionOpens(host, Bytes(32, 1), *rig.identity)) << "another pin is refused";
}

TEST(PairingTestHostTest, AwayByItsLinkPastedAsTheAddress) {
    Host host;
    PairingRig rig;
    // The code stays empty and the link goes in the address field. The host then logs the pairing
    // as "qr" where a typed code gives "code".
    rig.onMain([&] { rig.flows->pairTyped("", host.link, false); });
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(rig.phase(), PairingPhase::paired("Test Mac"));
    EXPECT_TRUE(host.program.await(std::regex("paired with Rig Computer by qr")));
    EXPECT_EQ(rig.onMain([&] { return rig.host.dialled; }), std::vector<std::string>{MacID::make(host.key)});
}

TEST(PairingTestHostTest, ScriptedAnswersAwayGiveTheirProblems) {
    // A single busy answer still ends in a pairing, while two in a row end as notPairing. A bad
    // proof and a key of the wrong length share one problem, proofFailed.
    const struct {
        std::string answers;
        std::optional<Kind> problem; // absent: paired
        bool byLink;
    } cases[] = {
        {"busy:0.2", std::nullopt, false},
        {"busy,busy", Kind::notPairing, true},
        {"wrong-proof", Kind::proofFailed, true},
        {"short-key", Kind::proofFailed, false},
        {"locked", Kind::notPairing, true},
    };
    for (const auto& c : cases) {
        // The answers are a start argument of the program, so each case needs its own host. A
        // fresh rig also starts with an empty recorder, which the counts below depend on.
        Host host({"--pair-answer", c.answers});
        PairingRig rig;
        rig.onMain([&] { rig.flows->pairTyped(c.byLink ? "" : host.code, c.byLink ? host.link : host.address(), false); });
        ASSERT_TRUE(rig.settled()) << c.answers;
        const auto phase = rig.phase();
        const auto saved = rig.onMain([&] { return rig.recorder.saved.size(); });
        if (!c.problem) {
            EXPECT_TRUE(phase.isPaired()) << c.answers << ": " << phase.describe();
            EXPECT_EQ(saved, 1u);
            continue;
        }
        ASSERT_TRUE(phase.problem()) << c.answers << ": " << phase.describe();
        EXPECT_EQ(phase.problem()->kind, *c.problem) << c.answers;
        EXPECT_EQ(saved, 0u) << c.answers << ": nothing is saved";
    }
}

TEST(PairingTestHostTest, AtHomeTheAskShowsACodeThatPairs) {
    for (const bool byLink : {false, true}) {
        Host host;
        PairingRig rig;
        rig.onMain([&] { rig.flows->startAsk(host.ask(), false); });
        // The code or link may be entered only once the ask has reached the shown phase, so the
        // test waits for it before going on.
        ASSERT_TRUE(rig.waitFor([](PairingRig& r) { return r.flows->homeAsk() && r.flows->homeAsk()->phase == HomeAsk::Phase::shown; }));
        EXPECT_EQ(rig.onMain([&] { return rig.host.statusLine; }), "Test Mac is showing a code. Paste its pairing link below, or type the code.");
        rig.onMain([&] {
            if (byLink) {
                // If the link did not parse to a PairLink, std::get throws here and the test fails
                // at once.
                rig.flows->pairLinkAtHome(std::get<PairLink>(PairLink::parse(host.link)), false, true);
            } else {
                rig.flows->pairHome(host.code);
            }
        });
        ASSERT_TRUE(rig.settled());
        EXPECT_EQ(rig.phase(), PairingPhase::paired("Test Mac"));
        const auto pinned = rig.onMain([&] { return rig.host.pinned; });
        ASSERT_EQ(pinned.size(), 1u);
        EXPECT_EQ(pinned[0].second, host.key);
        // A finished pairing also clears the ask, so the next tap starts from nothing.
        EXPECT_FALSE(rig.onMain([&] { return rig.flows->homeAsk().has_value(); }));
        const auto saved = rig.onMain([&] { return rig.recorder.saved.at(0); });
        EXPECT_EQ(saved.method, byLink ? "qr" : "code");
        EXPECT_EQ(saved.homeTLS, true);
        EXPECT_EQ(saved.bonjourName, "Test Mac");
        EXPECT_TRUE(sessionOpens(host, host.key, *rig.identity));
    }
}

TEST(PairingTestHostTest, AskAnswersAtHome) {
    // Each row gives the scripted answers, whether the rig claims a cable, and the status line to
    // end on. A second busy answer leads to the same advice as open-on-mac, whereas one busy
    // answer is followed by a shown code.
    const struct {
        std::string answers;
        bool cable;
        std::string line;
    } cases[] = {
        {"locked", false, "Unlock Test Mac, then tap it again."},
        {"open-on-mac", false,
         "Test Mac didn\u2019t show a code. On the Mac, choose Pair iPhone or iPad\u2026 in the Velnor Tovi menu, then tap "
         "Test Mac again."},
        {"busy:0.2,busy", false,
         "Test Mac didn\u2019t show a code. On the Mac, choose Pair iPhone or iPad\u2026 in the Velnor Tovi menu, then tap "
         "Test Mac again."},
        {"busy:0.2", false, "Test Mac is showing a code. Paste its pairing link below, or type the code."},
        {"cable", true, "Paired with Test Mac over the cable."},
        {"cable", false, "Test Mac is showing a code. Paste its pairing link below, or type the code."}, // no cable claimed: a code instead
    };
    for (const auto& c : cases) {
        Host host({"--pair-answer", c.answers});
        PairingRig rig;
        rig.cableAnswer = c.cable;
        rig.onMain([&] { rig.flows->startAsk(host.ask(), false); });
        // The line may pass through other texts first, so it is polled until it matches. On
        // failure the message prints the line it got stuck on.
        ASSERT_TRUE(rig.waitFor([&](PairingRig& r) { return r.host.statusLine == c.line; }, 10))
            << c.answers << ": " << rig.onMain([&] { return rig.host.statusLine; });
        // The conditional operator binds last, so this reads as (cable answer and cable claimed) ?
        // 1 : 0. Only that row pairs without a code; the others save nothing.
        EXPECT_EQ(rig.onMain([&] { return rig.recorder.saved.size(); }), c.answers == "cable" && c.cable ? 1u : 0u);
    }
}

TEST(PairingTestHostTest, CancellingAShownAskWithdrawsIt) {
    Host host;
    PairingRig rig;
    rig.onMain([&] { rig.flows->startAsk(host.ask(), false); });
    ASSERT_TRUE(rig.waitFor([](PairingRig& r) { return r.flows->homeAsk() && r.flows->homeAsk()->phase == HomeAsk::Phase::shown; }));
    rig.onMain([&] { rig.flows->cancelPairing(); });
    // The host's own log line proves that the cancel reached it and was not just dropped on the
    // client's side.
    EXPECT_TRUE(host.program.await(std::regex("pairing by cancel")));
    EXPECT_EQ(rig.onMain([&] { return rig.host.statusLine; }), "Looking for Macs on this network");
}

TEST(PairingTestHostTest, AWrongCodeAtHomeSaysHowManyTriesAreLeft) {
    Host host;
    PairingRig rig;
    rig.onMain([&] { rig.flows->startAsk(host.ask(), false); });
    ASSERT_TRUE(rig.waitFor([](PairingRig& r) { return r.flows->homeAsk() && r.flows->homeAsk()->phase == HomeAsk::Phase::shown; }));
    // Another valid code than the one shown.
    const std::string wrong = host.code == "0000 0000 0000" ? "572049183320" : "000000000000";
    rig.onMain([&] { rig.flows->pairHome(wrong); });
    ASSERT_TRUE(rig.settled());
    // One wrong code uses up one try, and the failure carries the 4 that remain.
    EXPECT_EQ(rig.phase(), PairingPhase::failed(PairingProblem::wrongCode(4)));
    EXPECT_TRUE(rig.onMain([&] { return rig.recorder.saved.empty(); }));
}

} // namespace
} // namespace tovi
