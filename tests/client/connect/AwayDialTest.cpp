/*
 * Follows a dial to a saved Mac from the choice of its addresses to an adopted session, a failure
 * sentence or a planned redial, in virtual time. A test calls dialSaved, runs the clock so that
 * attempts appear in dial.made, lets an attempt report ready, waiting or failed, and runs the
 * clock again before looking at the outcome. The runs between the steps are needed because queued
 * work waits for them. The hooks read and write the fixture's own fields, so a test sets up its
 * next case by changing saved, reconnect or haveIdentity between dials.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "FakeDial.h"
#include "connect/AwayDial.h"
#include "connect/SavedMacs.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/TLSStatus.h"

using namespace tovi;
using namespace std::chrono_literals;
using RemoteDialPolicy::Failure;
using State = net::ConnectionState;

namespace {

// Three different 32-byte keys: the one the record pins, the one of a later pairing, and one that
// no record knows. The key handed to becomeReady decides which Mac seems to have answered.
const Bytes oldKey(32, 0x01), newKey(32, 0x02), strangerKey(32, 0x03);

// The fingerprint is the Base64URL text of the key, which is what a dial compares the answering
// Mac with. Name and recognition key are the same for each record, so two of them can stand for
// one Mac that was paired twice.
SavedMac record(std::string id, const Bytes& key, double pairedAt, std::vector<MacAddress> addresses) {
    SavedMac mac;
    mac.macID = std::move(id);
    mac.fingerprint = Base64URL::encode(key);
    mac.name = "Desk";
    mac.recognitionKey = Base64URL::encode(Bytes(32, 7));
    mac.addresses = std::move(addresses);
    mac.pairedAt = pairedAt;
    return mac;
}

// dial is built with a reference to clock, so clock has to stay above it. away comes last and is
// destroyed first, because its hooks capture this fixture.
struct Away : ::testing::Test {
    ManualScheduler clock;
    fakes::FakeDial dial{clock};
    // The usual case: pinned to oldKey, paired at 100, with one VPN address that has no port of
    // its own.
    std::vector<SavedMac> saved{record("OLD", oldKey, 100, {{"100.64.0.5", std::nullopt, "vpn", "Tailscale"}})};
    bool haveIdentity = true;
    std::vector<std::string> statuses;
    std::string hostName;
    std::optional<AwayReconnect> reconnect;
    std::vector<AwaySession> adopted;
    std::vector<RemoteDialPolicy::End::Kind> lost;
    bool connected = false;
    int refreshes = 0;
    int reconnectChecks = 0;
    std::unique_ptr<AwayDial> away;

    void SetUp() override {
        AwayDial::Hooks h;
        h.savedMacs = [this] { return saved; };
        h.storeSavedMacs = [this](std::vector<SavedMac> list) { saved = std::move(list); };
        h.displayName = [this](const std::string& id) {
            const auto names = SavedMacs::displayNames(saved);
            const auto found = names.find(id);
            return found != names.end() ? found->second : std::string("Mac");
        };
        // An empty factory stands for a computer without an identity. It is asked for through the
        // hook, so a test can switch haveIdentity between two dials of the same AwayDial.
        h.dialFactory = [this]() -> DialFactory { return haveIdentity ? dial.factory() : DialFactory{}; };
        h.localIPv4Networks = [] { return std::vector<RemoteDialPolicy::IPv4Network>{}; };
        h.setStatus = [this](const std::string& text) { statuses.push_back(text); };
        h.setHostName = [this](const std::string& name) { hostName = name; };
        h.dropUnconnectedConnection = [] {};
        h.adopt = [this](std::shared_ptr<SessionConnection>, AwaySession session) { adopted.push_back(session); };
        // connected stays false in these tests, so an adopted session still counts as waiting when
        // its deadline comes.
        h.stillUnconnected = [this](const std::shared_ptr<SessionConnection>&) { return !connected; };
        h.connectionLost = [this](std::shared_ptr<SessionConnection>, RemoteDialPolicy::End end) { lost.push_back(end.kind); };
        // The edit runs only if a reconnect is under way for this very Mac, and the result says
        // whether it ran. It works on the fixture's object itself, so an edit may even change
        // macID, as happens when a newer record takes over.
        h.editReconnect = [this](const std::string& macID, const std::function<void(AwayReconnect&)>& edit) {
            if (!reconnect || reconnect->macID != macID) return false;
            edit(*reconnect);
            return true;
        };
        h.reconnectIfListed = [this] { ++reconnectChecks; };
        h.recomputeAndUpdate = [] {};
        h.refresh = [this] { ++refreshes; };
        h.pairingIdle = [] {};
        // The same manual clock is given for both schedulers, so a single run() drives the work of
        // either one.
        away = std::make_unique<AwayDial>(clock, clock, h);
    }
    void run(Seconds by = 0s) {
        clock.runPending();
        clock.advance(by);
        clock.runPending();
    }
    std::string status() const { return statuses.empty() ? "" : statuses.back(); }
};

} // namespace

TEST_F(Away, OnlyInternetAddressesGiveNoCandidatesAndTheAsleepSentence) {
    saved[0].addresses = {{"203.0.113.5", std::nullopt, "internet", ""}, {"home.example.com", std::nullopt, "internet", ""}};
    away->dialSaved("OLD", DialReason::tap);
    // This text is there before the clock has run, so the tap is answered within dialSaved itself.
    // The failure sentence needs the run that follows.
    EXPECT_EQ(statuses.front(), "Connecting to Desk remotely…");
    run();
    EXPECT_TRUE(dial.made.empty());
    EXPECT_EQ(status(), "Desk didn’t answer. It may be asleep.");
    EXPECT_EQ(refreshes, 1);

    // A LAN address is no use for DialReason::files either, so again no attempt is made and the
    // dial ends with the same sentence.
    saved[0].addresses = {{"192.168.1.9", std::nullopt, "lan", ""}};
    away->dialSaved("OLD", DialReason::files);
    run();
    EXPECT_TRUE(dial.made.empty()) << "a file-only dial goes over a VPN only";
    EXPECT_EQ(status(), "Desk didn’t answer. It may be asleep.");
}

TEST_F(Away, AWinnerIsAdoptedWithItsRouteAndMustSendItsWindowListInTenSeconds) {
    away->dialSaved("OLD", DialReason::tap);
    run();
    ASSERT_EQ(dial.made.size(), 1u);
    // Set before the attempt becomes ready, because the session is adopted with its route already
    // worked out. The "Tailscale" in that route is the label of the saved address.
    dial.made[0]->tunnel = true;
    dial.made[0]->becomeReady(oldKey);
    run();
    ASSERT_EQ(adopted.size(), 1u);
    EXPECT_EQ(adopted[0].macID, "OLD");
    EXPECT_EQ(adopted[0].route, (RemoteRoute{RemoteRoute::Kind::vpn, "Tailscale"}));
    EXPECT_EQ(adopted[0].route.phrase(), "through Tailscale");
    EXPECT_FALSE(away->dialling());
    // The ten seconds count from the adoption: nothing is lost after 9.9 s, and the next 0.1 s
    // reaches the limit. Nothing here reports a window list, so the end is noWindowList.
    run(9.9s);
    EXPECT_TRUE(lost.empty());
    run(0.1s);
    EXPECT_EQ(lost, std::vector{RemoteDialPolicy::End::Kind::noWindowList});
}

TEST_F(Away, ANewerRecordOfTheSameMacIsAdoptedInPlaceOfTheOld) {
    // NEW was paired at 200, after OLD last connected at 150, which fits one Mac set up again in
    // between. NEW has no address of its own, so the attempt can only come from OLD's.
    saved[0].lastConnectedAt = 150;
    saved.push_back(record("NEW", newKey, 200, {}));
    reconnect = AwayReconnect{"OLD"};
    away->dialSaved("OLD", DialReason::automatic);
    run();
    // The newer record's key goes along with the request, so a Mac answering with it can be
    // accepted instead of being taken for a stranger.
    EXPECT_EQ(dial.made[0]->request.extraKeys, std::vector<Bytes>{newKey});
    dial.made[0]->becomeReady(newKey);
    run();
    ASSERT_EQ(adopted.size(), 1u);
    EXPECT_EQ(adopted[0].macID, "NEW");
    // The old record is removed, not kept beside the new one. The new one takes over the place
    // that worked, written as host and port: the address had no port, so 7455 is filled in. The
    // running reconnect moves to the new macID too, or later edits for NEW would not find it.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].macID, "NEW");
    EXPECT_EQ(saved[0].lastWorked, "100.64.0.5|7455");
    EXPECT_EQ(reconnect->macID, "NEW");
    EXPECT_EQ(status(), "Reconnecting to Desk remotely…");
}

// strangerKey matches neither the pinned key nor a newer record, so the ready connection is
// cancelled and never adopted.
TEST_F(Away, AKeyOfNoSuccessorIsTheWrongMac) {
    away->dialSaved("OLD", DialReason::tap);
    run();
    dial.made[0]->becomeReady(strangerKey);
    run();
    EXPECT_TRUE(adopted.empty());
    EXPECT_TRUE(dial.made[0]->cancelled);
    EXPECT_EQ(status(), "This isn’t the Desk this computer paired with. If Velnor Tovi was set up again on it, forget it "
                        "here and pair again.");
}

TEST_F(Away, AutomaticRedialsBackOffAndAVerdictStopsThem) {
    reconnect = AwayReconnect{"OLD"};
    // The wait doubles from 2 s and is capped: after 8 would come 16, but it stays at 10. run()
    // moves the time by 0 s, so nextRemoteAt minus now is exactly the wait. dialSaved does not
    // itself hold back until nextRemoteAt, which is why the loop can dial again at once.
    const double backoff[] = {2, 4, 8, 10, 10};
    for (const double wait : backoff) {
        away->dialSaved("OLD", DialReason::automatic);
        EXPECT_EQ(status(), "Reconnecting to Desk remotely…");
        run();
        // A waiting attempt with a timeout already counts as failed; the dial does not need
        // State::failed to plan the next one.
        dial.made.back()->report(State::waiting, NetworkError::posix(ETIMEDOUT));
        run();
        EXPECT_DOUBLE_EQ(reconnect->nextRemoteAt - clock.now().count(), wait);
    }
    EXPECT_EQ(reconnectChecks, 5);

    away->dialSaved("OLD", DialReason::automatic);
    run();
    // A refused certificate is a verdict, not a passing fault. Instead of a longer wait it clears
    // remoteAllowed, and the sentence asks for pairing again.
    dial.made.back()->report(State::failed, NetworkError::tls(TLSStatus::peerBadCertificate));
    run();
    EXPECT_FALSE(reconnect->remoteAllowed);
    EXPECT_EQ(status(), "Desk no longer accepts this computer. Pair it again from Velnor Tovi’s Settings on the Mac.");
}

// The dial is for OLD while the reconnect is for OTHER, so editReconnect returns false. The
// failure is then dropped without a new status or a refresh. The count is taken after the dial
// began, so it measures the failure alone.
TEST_F(Away, AnAutomaticFailureForAnotherMacChangesNothing) {
    reconnect = AwayReconnect{"OTHER"};
    away->dialSaved("OLD", DialReason::automatic);
    run();
    const auto before = statuses.size();
    dial.made[0]->report(State::waiting, NetworkError::posix(ECONNREFUSED));
    run();
    EXPECT_EQ(statuses.size(), before);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(Away, FileOnlyDialToASessionOnlyMacAsksForAnUpdate) {
    away->dialSaved("OLD", DialReason::files);
    run();
    // The key is the pinned one, so the Mac itself is the right one. It is the "orrel/1" given
    // here that makes a files dial end with the request to update.
    dial.made[0]->becomeReady(oldKey, "orrel/1");
    run();
    EXPECT_EQ(status(), "請更新遠端 Mac 的 Velnor Tovi 以使用獨立傳檔。");
}

TEST_F(Away, NoIdentityNoMalformedPinAndAnAbandonedDial) {
    haveIdentity = false;
    away->dialSaved("OLD", DialReason::tap);
    EXPECT_EQ(status(), "This computer has no key for Desk. Pair it again.");
    haveIdentity = true;
    statuses.clear();
    // A fingerprint that is no 32-byte key and an unknown macID both end the call without a word.
    // The statuses were cleared just before, so the sentence about the missing key cannot hide a
    // new one.
    saved[0].fingerprint = "short";
    away->dialSaved("OLD", DialReason::tap);
    away->dialSaved("NOBODY", DialReason::tap);
    EXPECT_TRUE(statuses.empty());

    saved[0].fingerprint = Base64URL::encode(oldKey);
    away->dialSaved("OLD", DialReason::tap);
    run();
    away->dialSaved("OLD", DialReason::tap); // replaces the first dial
    run();
    ASSERT_EQ(dial.made.size(), 2u);
    EXPECT_TRUE(dial.made[0]->cancelled);
    // Of the two attempts just the second is still wanted, and its ready report gives a single
    // adopted session. The cancelled first one must not add another.
    dial.made[1]->becomeReady(oldKey);
    run();
    EXPECT_EQ(adopted.size(), 1u);
}
