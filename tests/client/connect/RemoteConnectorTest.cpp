/*
 * Drives RemoteConnector, which races several addresses for one Mac, against a fake dialler and a
 * clock moved by hand. Each test builds a connector with make, starts it, advances time with run
 * and feeds states into the connections the fake recorded. Results land in two lists, and a race
 * may add just one entry to them. The tests cover the stagger between starts, the overall time
 * limit, the choice of winner or worst failure, the one-by-one pairing mode and cancelling.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "FakeDial.h"
#include "connect/RemoteConnector.h"
#include "tovi/identity/TLSStatus.h"

using namespace tovi;
using namespace std::chrono_literals;
using RemoteDialPolicy::Candidate;
using RemoteDialPolicy::Failure;
using State = net::ConnectionState;

namespace {

const Bytes pin(32, 0xAA);
const Candidate vpn{"100.64.0.5", 7455, "vpn", "Tailscale"};
// The leading zeros are deliberate: they show that the parsed address is dialled and not the text.
const Candidate lan{"010.000.000.007", 7455, "lan", ""};
const Candidate internet{"203.0.113.5", 7456, "internet", ""};

// Member order matters: the fake dialler takes a reference to the clock, so the clock must be
// built before it and destroyed after it. The connector comes last and goes first.
struct Race : ::testing::Test {
    ManualScheduler clock;
    fakes::FakeDial dial{clock};
    std::vector<RemoteConnector::Winner> winners;
    std::vector<RemoteConnector::Failed> failures;
    std::shared_ptr<RemoteConnector> connector;

    // Sets both callbacks before anything starts, so no outcome can be missed. Starting is left to
    // the test. A second call replaces the connector but keeps the clock, the recorded dials and
    // the results.
    void make(std::vector<Candidate> candidates, RemoteConnector::Mode mode = RemoteConnector::Mode::session(pin),
              bool filesOnly = false, std::map<std::string, std::vector<Bytes>> successors = {}) {
        connector = RemoteConnector::make(clock, std::move(candidates), filesOnly, std::move(mode), dial.factory(),
                                          std::move(successors));
        connector->onWinner = [this](RemoteConnector::Winner winner) { winners.push_back(std::move(winner)); };
        connector->onFailed = [this](RemoteConnector::Failed failed) { failures.push_back(std::move(failed)); };
    }
    // Work already queued runs before the clock moves, so timers it sets count from the current
    // time. The last pass runs whatever became due or was queued meanwhile. With the default of
    // zero it only drains the queue.
    void run(Seconds by = 0s) {
        clock.runPending();
        clock.advance(by);
        clock.runPending();
    }
    std::size_t outcomes() const { return winners.size() + failures.size(); }
};

} // namespace

TEST_F(Race, NoCandidatesFailsAtOnceWithNoAnswer) {
    make({});
    connector->start();
    run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].failure, Failure::noAnswer);
    // There was no address to blame, so the candidate is absent too.
    EXPECT_EQ(failures[0].candidate, std::nullopt);
}

TEST_F(Race, StaggersEverySecondAndTimesOutAtTwentyWithTheTunnelRule) {
    make({vpn, lan, internet});
    connector->start();
    run();
    ASSERT_EQ(dial.made.size(), 1u);
    run(1s);
    run(1s);
    ASSERT_EQ(dial.made.size(), 3u);
    EXPECT_EQ(*dial.made[0]->startedAt, 0s);
    EXPECT_EQ(*dial.made[1]->startedAt, 1s);
    EXPECT_EQ(*dial.made[2]->startedAt, 2s);
    // Dialled by canonical parsed bytes, never as typed.
    EXPECT_EQ(dial.made[1]->request.host, "10.0.0.7");
    EXPECT_EQ(dial.made[0]->request.alpn, "orrel/1");
    EXPECT_EQ(dial.made[0]->request.pin, pin);
    dial.made[0]->tunnel = false; // the VPN candidate's path used no tunnel
    // Two seconds have passed, so this reaches 19.9 and nothing may be reported yet. The next 0.1
    // brings the race to its limit of 20.
    run(17.9s);
    EXPECT_EQ(outcomes(), 0u);
    run(0.1s);
    ASSERT_EQ(failures.size(), 1u);
    // A known absence of a tunnel turns the VPN candidate's silence into vpnOff, which outranks
    // the plain noAnswer of the other two and brings its own candidate along.
    EXPECT_EQ(failures[0].failure, Failure::vpnOff);
    EXPECT_EQ(failures[0].candidate, vpn);
    for (const auto& made : dial.made) EXPECT_TRUE(made->cancelled);
    // More time after the end must not produce a second callback.
    run(30s);
    EXPECT_EQ(outcomes(), 1u);
}

TEST_F(Race, TimeOutWithoutATunnelVerdictIsNoAnswerOnTheFirstCandidate) {
    make({vpn, lan});
    connector->start();
    run(20s);
    ASSERT_EQ(failures.size(), 1u);
    // Nobody said whether a tunnel was used, so vpnOff can't be concluded.
    EXPECT_EQ(failures[0].failure, Failure::noAnswer);
    EXPECT_EQ(failures[0].candidate, vpn);
}

TEST_F(Race, AFailureStartsTheNextCandidateAtOnce) {
    make({vpn, lan, internet});
    connector->start();
    run(0.3s);
    // A waiting state that carries an error counts as the end of that attempt; the race doesn't
    // hold out for a failed state.
    dial.made[0]->report(State::waiting, NetworkError::posix(ECONNREFUSED));
    run();
    ASSERT_EQ(dial.made.size(), 2u);
    EXPECT_NEAR(dial.made[1]->startedAt->count(), 0.3, 1e-9);
    // The stagger counts from the latest start. The second began at 0.3, so the third is due at
    // 1.3: still absent at 1.2, present at 1.4.
    run(0.9s);
    EXPECT_EQ(dial.made.size(), 2u);
    run(0.2s);
    EXPECT_EQ(dial.made.size(), 3u);
}

TEST_F(Race, FirstReadyWinsLateResultsAreDroppedAndOneCallback) {
    make({vpn, lan});
    connector->start();
    run(1s);
    ASSERT_EQ(dial.made.size(), 2u);
    dial.made[1]->tunnel = true;
    dial.made[1]->becomeReady(pin);
    // The first candidate becomes ready too, then fails, both after the race was decided. Neither
    // may change the result.
    dial.made[0]->becomeReady(pin);
    dial.made[0]->report(State::failed, NetworkError::tls(TLSStatus::closedAbort));
    run(30s);
    ASSERT_EQ(winners.size(), 1u);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(winners[0].candidate, lan);
    EXPECT_EQ(winners[0].fingerprint, pin);
    EXPECT_TRUE(winners[0].usedTunnel);
    EXPECT_FALSE(winners[0].connection->usedTunnel() == std::nullopt);
    // The winning connection is handed over open and with the connector's handler removed, so its
    // new owner can set its own. The loser is cancelled.
    EXPECT_FALSE(dial.made[1]->hasHandler());
    EXPECT_FALSE(dial.made[1]->cancelled);
    EXPECT_TRUE(dial.made[0]->cancelled);
}

TEST_F(Race, WorstVerdictWinsWithItsCandidate) {
    make({vpn, lan, internet});
    connector->start();
    run();
    // Each failure starts the next candidate without any time passing, so the three end one after
    // another at time 0. The refusal in the middle outranks the ends before and after it, which
    // shows that neither position decides.
    dial.made[0]->report(State::waiting, NetworkError::posix(ETIMEDOUT));
    run();
    dial.made[1]->report(State::waiting, NetworkError::posix(ECONNREFUSED));
    run();
    dial.made[2]->report(State::waiting, NetworkError::posix(EHOSTDOWN));
    run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].failure, Failure::refused);
    EXPECT_EQ(failures[0].candidate, lan);
}

TEST_F(Race, PinRefusalOnAPlainLanCandidateLeavesNoVerdict) {
    make({lan});
    connector->start();
    run();
    // A pin mismatch on an ordinary LAN address gives no verdict of its own. The race still has to
    // end, so it falls back to noAnswer with that candidate.
    dial.made[0]->report(State::failed, NetworkError::tls(TLSStatus::badCertificate));
    run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].failure, Failure::noAnswer);
    EXPECT_EQ(failures[0].candidate, lan);
}

TEST_F(Race, FileOnlyDialToASessionOnlyMacIsNotOrrel) {
    make({vpn}, RemoteConnector::Mode::session(pin), true);
    connector->start();
    run();
    EXPECT_EQ(dial.made[0]->request.alpn, "velnor-files/1");
    // The key matches, but the protocol agreed on is the session one and not the file one that was
    // asked for, so the connection is unusable for this dial.
    dial.made[0]->becomeReady(pin, "orrel/1");
    run();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].failure, Failure::notOrrel);
}

TEST_F(Race, PairingTriesOneAfterAnotherWithoutLimitOrExtraKeys) {
    const Candidate second{"100.64.0.6", 7455, "vpn", ""};
    make({vpn, second}, RemoteConnector::Mode::pairing(), false, {{second.key(), {Bytes(32, 1)}}});
    connector->start();
    // A minute passes with one dial: pairing has neither the one-second stagger nor the 20-second
    // limit. Only the failure below moves it on.
    run(60s);
    ASSERT_EQ(dial.made.size(), 1u);
    EXPECT_EQ(dial.made[0]->request.alpn, "orrel-pair/1");
    dial.made[0]->report(State::waiting, NetworkError::posix(ECONNRESET));
    run();
    ASSERT_EQ(dial.made.size(), 2u);
    // Keys were supplied for this candidate, yet pairing mode drops them.
    EXPECT_TRUE(dial.made[1]->request.extraKeys.empty());
    dial.made[1]->becomeReady(Bytes(32, 9), "orrel-pair/1");
    run();
    ASSERT_EQ(winners.size(), 1u);
    // Pairing has no pin to compare with, so the winner reports whatever key the other side
    // presented.
    EXPECT_EQ(winners[0].fingerprint, Bytes(32, 9));
}

TEST_F(Race, SuccessorKeysTravelWithTheirCandidateAndBadPortsAreNoAnswer) {
    Candidate zero = internet;
    zero.port = 0;
    Candidate high = internet;
    high.port = 70000;
    // Port 0 is never dialled and gives way at once to the next candidate. Port 70000 is cut to
    // 65535, and the extra keys are found under that corrected port, not under the one given.
    make({zero, high}, RemoteConnector::Mode::session(pin), false, {{"203.0.113.5|65535", {Bytes(32, 2)}}});
    connector->start();
    run();
    ASSERT_EQ(dial.made.size(), 1u);
    EXPECT_EQ(dial.made[0]->request.port, 65535);
    EXPECT_EQ(dial.made[0]->request.extraKeys, std::vector<Bytes>{Bytes(32, 2)});
}

TEST_F(Race, CancelBeforeOrAfterStartGivesNoCallback) {
    make({vpn});
    // A cancel before start is remembered, so the later start dials nothing.
    connector->cancel();
    connector->start();
    run(30s);
    EXPECT_TRUE(dial.made.empty());
    EXPECT_EQ(outcomes(), 0u);

    make({vpn, lan});
    connector->start();
    run(1s);
    connector->cancel();
    connector.reset(); // the owner lets go at once: the attempts are still cancelled
    run(30s);
    for (const auto& made : dial.made) EXPECT_TRUE(made->cancelled);
    EXPECT_EQ(outcomes(), 0u);
}

// A timeout gets a kind of its own, while other POSIX errors keep their code for later
// classification. DNS and TLS errors map by their source.
TEST(RemoteConnectorEnd, FromNetworkErrors) {
    using K = RemoteDialPolicy::End::Kind;
    EXPECT_EQ(RemoteConnector::end(NetworkError::posix(ETIMEDOUT)).kind, K::timeout);
    EXPECT_EQ(RemoteConnector::end(NetworkError::posix(ECONNREFUSED)).code, ECONNREFUSED);
    EXPECT_EQ(RemoteConnector::end(NetworkError::dns(-65554)).kind, K::dns);
    EXPECT_EQ(RemoteConnector::end(NetworkError::tls(-9808)).kind, K::tls);
}
