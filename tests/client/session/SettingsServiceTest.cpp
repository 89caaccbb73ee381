// The settings ledger: what a change sends and shows, how the Mac's reports settle it, and the
// expiry of requests the Mac never answers, on virtual time.

#include <gtest/gtest.h>

#include "session/SettingsService.h"
#include "support/PortFixture.h"

namespace tovi {
namespace {

using testing::PortFixture;

// Each case feeds host reports into a SettingsService, asks for changes, and compares the messages
// captured by the fixture with the shown values, the refusal count and the problem text. A report
// has to come first, since a change made before it is neither recorded nor sent. A sent change
// stays pending under its token and hides the reported value until a report answers that token, a
// newer change replaces it, virtual time passes the timeout, or the session is torn down. Service
// and fixture are new for each case, so tokens start at 1.
HostSettingsState report(std::int64_t fps, std::optional<std::int64_t> answering = std::nullopt,
                         std::optional<bool> directWireless = std::nullopt) {
    HostSettingsState state;
    state.settings.maxFPS = fps;
    state.settings.bitrate = 20'000'000;
    state.settings.captureScale = 2.0;
    state.settings.directWireless = directWireless;
    state.answering = answering;
    return state;
}

struct SettingsFixture : ::testing::Test {
    PortFixture fixture;
    // Built from the port of the fixture declared above, so the member order matters: the fixture
    // is constructed first and destroyed last.
    std::shared_ptr<SettingsService> service = std::make_shared<SettingsService>(fixture.port());
    // Decodes only the captured changeSettings messages, so counts taken here ignore other kinds,
    // while checks on fixture.sent cover them too.
    std::vector<HostSettingsChange> sent() const {
        std::vector<HostSettingsChange> out;
        for (const auto& message : fixture.sentOf(StreamMessageKind::changeSettings))
            out.push_back(*message.as<HostSettingsChange>());
        return out;
    }
};

TEST_F(SettingsFixture, BeforeTheFirstReportNothingIsRecordedOrSent) {
    service->changeSettings({.maxFPS = 30});
    EXPECT_FALSE(service->settings().displayed());
    EXPECT_TRUE(fixture.sent.empty());
    // A dropped request uses up no token, so the first one really sent still gets 1.
    EXPECT_EQ(service->nextToken(), 1);
    EXPECT_EQ(fixture.actions, 1); // the session's action stamp moves all the same
}

TEST_F(SettingsFixture, WhileTheLostAwaySessionIsCarriedHomeARequestIsDropped) {
    service->receiveSettings(report(60));
    fixture.carryingLostSession = true;
    service->changeSettings({.maxFPS = 30});
    EXPECT_TRUE(fixture.sent.empty());
    EXPECT_EQ(service->settings().displayed()->maxFPS, 60) << "nothing pending is shown";
    EXPECT_EQ(service->nextToken(), 1);
    EXPECT_EQ(fixture.actions, 1);
    fixture.carryingLostSession = false;
    // The same request goes out once the flag is cleared, so the drop leaves nothing behind that
    // would block it.
    service->changeSettings({.maxFPS = 30});
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(SettingsFixture, OnlyFieldsThatChangeWhatIsShownAreSentUnderOneToken) {
    service->receiveSettings(report(60));
    // Of the three fields only the bitrate survives: 60 fps is already shown, and this Mac's
    // report carries no directWireless value.
    service->changeSettings({.maxFPS = 60, .bitrate = 10'000'000, .directWireless = true});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], (HostSettingsChange{.token = 1, .bitrate = 10'000'000}));
    EXPECT_EQ(service->settings().displayed()->bitrate, 10'000'000);
    // The comparison is with the shown value, which includes the pending 10,000,000, and not with
    // the 20,000,000 last reported.
    service->changeSettings({.bitrate = 10'000'000}); // already shown
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(service->nextToken(), 2);
}

// One row per way a pending entry ends: its answer, a refusal, an answer to another token, a
// report without an answer, and expiry.
TEST_F(SettingsFixture, LedgerTable) {
    // The answering and reportedFPS values matter only in rows whose wait is 0; rows that wait
    // receive no second report.
    struct Row {
        const char* name;
        std::optional<std::int64_t> answering;
        std::int64_t reportedFPS;
        double wait;
        bool stillPending;
        std::int64_t shownFPS;
        int refusals;
        std::optional<std::string> problem;
    };
    // Each row starts with 60 reported and 30 requested under token 1. An answer to token 1 that
    // reports 30 applies it; one that still reports 60 counts as a refusal. Expiry also goes back
    // to 60, but it sets the problem text and leaves the refusal count at 0.
    const Row rows[] = {
        {"applied", 1, 30, 0, false, 30, 0, std::nullopt},
        {"refused", 1, 60, 0, false, 60, 1, std::nullopt},
        {"other token", 7, 60, 0, true, 30, 0, std::nullopt},
        {"no answer yet", std::nullopt, 60, 0, true, 30, 0, std::nullopt},
        {"still open at 4.0 s", std::nullopt, 60, 4.0, true, 30, 0, std::nullopt},
        {"expired after 4.05 s", std::nullopt, 60, 4.06, false, 60, 0, "Studio didn’t answer. Try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PortFixture fixture;
        auto service = std::make_shared<SettingsService>(fixture.port());
        service->receiveSettings(report(60));
        service->changeSettings({.maxFPS = 30});
        if (row.wait > 0) fixture.main->advance(Seconds(row.wait));
        else service->receiveSettings(report(row.reportedFPS, row.answering));
        EXPECT_EQ(service->settings().pending.count(SettingsField::maxFPS) == 1, row.stillPending);
        EXPECT_EQ(service->settings().displayed()->maxFPS, row.shownFPS);
        EXPECT_EQ(service->refusals(), row.refusals);
        EXPECT_EQ(service->problem(), row.problem);
    }
}

TEST_F(SettingsFixture, ASecondRequestForTheSameFieldReplacesTheFirst) {
    service->receiveSettings(report(60));
    service->changeSettings({.maxFPS = 30});
    service->changeSettings({.maxFPS = 24});
    // This answers token 1, which the request for 24 under token 2 has already replaced. It
    // neither settles the field nor counts as a refusal, and 24 stays shown.
    service->receiveSettings(report(30, 1));
    EXPECT_EQ(service->settings().displayed()->maxFPS, 24);
    service->receiveSettings(report(24, 2));
    EXPECT_TRUE(service->settings().pending.empty());
    EXPECT_EQ(service->refusals(), 0);
}

TEST_F(SettingsFixture, DirectWirelessGoesOnlyToAMacThatReportsIt) {
    service->receiveSettings(report(60));
    service->changeSettings({.directWireless = true});
    EXPECT_TRUE(sent().empty());
    // A reported false is enough to make the field sendable: what counts is that a value is
    // present, not that it is on.
    service->receiveSettings(report(60, std::nullopt, false));
    service->changeSettings({.directWireless = true});
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(SettingsFixture, TheTimeoutFollowsTheWorstRoundTripAndTheNameFallsBack) {
    // With this round trip the request is still open at 10.0 s and expired at 10.06 s, where the
    // table above has 4.0 s and 4.06 s.
    fixture.rttMax = 2500;
    fixture.macName = "";
    service->receiveSettings(report(60));
    service->changeSettings({.maxFPS = 30});
    fixture.main->advance(Seconds(10.0));
    EXPECT_FALSE(service->problem());
    fixture.main->advance(Seconds(0.06));
    EXPECT_EQ(service->problem(), "The Mac didn’t answer. Try again.");
    // Expiry leaves no timer running behind it.
    EXPECT_EQ(fixture.main->pendingTimers(), 0u);
}

TEST_F(SettingsFixture, TearDownEmptiesTheLedgerButKeepsTheRefusalCount) {
    service->receiveSettings(report(60));
    service->changeSettings({.maxFPS = 30});
    // Token 1 is answered with 60 instead of 30, which makes the one refusal that must outlive the
    // teardown.
    service->receiveSettings(report(60, 1));
    // Leaves a second request pending with its timer running, so the teardown has both to clear.
    service->changeSettings({.maxFPS = 24});
    service->tornDown();
    EXPECT_EQ(service->settings(), SettingsLedger{});
    EXPECT_EQ(service->refusals(), 1);
    EXPECT_EQ(fixture.main->pendingTimers(), 0u);
}

} // namespace
} // namespace tovi
