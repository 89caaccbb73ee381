/*
 * Drives BonjourBrowsing by hand, with fake browsers whose handlers the tests call directly and a
 * ManualScheduler that the tests advance. The fixture records every browser the factory makes, so
 * a rebuild shows as a higher count for its kind, and the current browser is the newest of that
 * kind. Connection state, remembered names and status text live in the fixture and reach the
 * browsing through hooks. After a report the tests advance the clock, by 0 s if need be, before
 * they look at the outcome.
 */
#include <gtest/gtest.h>

#include "connect/BonjourBrowsing.h"
#include "tovi/identity/NetworkError.h"

using namespace tovi;
using namespace std::chrono_literals;
using Kind = BonjourBrowsing::Kind;
using State = dnssd::BonjourBrowser::State;

namespace {

// Keeps the handlers so that a test can play the network by calling them. start and cancel only
// set flags, so a cancelled fake reports nothing by itself.
struct FakeBrowser final : dnssd::BonjourBrowser {
    void setResultsHandler(ResultsHandler handler) override { results = std::move(handler); }
    void setStateHandler(StateHandler handler) override { state = std::move(handler); }
    void start(Scheduler&) override { started = true; }
    void cancel() override { cancelled = true; }
    ResultsHandler results;
    StateHandler state;
    bool started = false;
    bool cancelled = false;
};

// What the browsing owns: a stand-in for the fixture's fake, so that what the fake saw can be read
// after the browsing has let its browser go.
struct HeldBrowser final : dnssd::BonjourBrowser {
    // The parameter hides the member of the same name, so the move takes from the parameter.
    explicit HeldBrowser(std::shared_ptr<FakeBrowser> fake) : fake(std::move(fake)) {}
    void setResultsHandler(ResultsHandler handler) override { fake->setResultsHandler(std::move(handler)); }
    void setStateHandler(StateHandler handler) override { fake->setStateHandler(std::move(handler)); }
    void start(Scheduler& queue) override { fake->start(queue); }
    void cancel() override { fake->cancel(); }
    std::shared_ptr<FakeBrowser> fake;
};

// Every row gets the same address and port, so the name alone tells rows apart.
dnssd::BrowseResult mac(std::string name) { return {std::move(name), "_velnortovi._tcp", "local", {"10.0.0.2", 7455}, {}, {}}; }

struct Browsing : ::testing::Test {
    ManualScheduler clock;
    // In order of creation. The shared pointers keep replaced fakes alive, so their flags and
    // handlers can still be used.
    std::vector<std::pair<Kind, std::shared_ptr<FakeBrowser>>> made;
    std::string status = BonjourBrowsing::searchingText;
    bool connected = false;
    std::set<std::string> remembered;
    int steps = 0;
    // Declared last so that it is destroyed first, while the clock and the fields its hooks read
    // still exist.
    std::unique_ptr<BonjourBrowsing> browsing;

    void SetUp() override {
        BonjourBrowsing::Hooks hooks;
        // Calls back into the browsing, which is still null while its constructor runs, so this
        // hook may only run after SetUp has assigned it.
        hooks.discoverySteps = [this] { ++steps; browsing->updateDiscovery(); };
        hooks.recomputeMacs = [] {};
        hooks.connected = [this] { return connected; };
        hooks.remembered = [this] { return remembered; };
        // A plain sum: a Mac found by both browsers counts twice here.
        hooks.listed = [this] { return int(browsing->networkResults().size() + browsing->nearbyResults().size()); };
        hooks.status = [this] { return status; };
        hooks.setStatus = [this](const std::string& text) { status = text; };
        browsing = std::make_unique<BonjourBrowsing>(clock, clock, [this](Kind kind) {
            auto fake = std::make_shared<FakeBrowser>();
            made.emplace_back(kind, fake);
            return std::make_unique<HeldBrowser>(fake);
        }, hooks);
    }
    FakeBrowser& latest(Kind kind) {
        // Searches from the end to find the newest of the kind. A missing browser throws, which
        // fails the test instead of handing back a dangling reference.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (it->first == kind) return *it->second;
        }
        throw std::runtime_error("no browser");
    }
    std::size_t count(Kind kind) const {
        return std::size_t(std::count_if(made.begin(), made.end(), [&](const auto& m) { return m.first == kind; }));
    }
    void advance(Seconds by) {
        // Work already posted runs before time moves, so a timer it sets counts from now. A
        // failure followed by advance(1s) can thus set its 1 s retry at the old time and see it
        // fall due within the same call. The last run picks up what was posted meanwhile.
        clock.runPending();
        clock.advance(by);
        clock.runPending();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& r : browsing->networkResults()) out.push_back(r.name);
        return out;
    }
};

} // namespace

TEST_F(Browsing, RetryDelaysFollowTheTableAndALongLifeStartsOver) {
    browsing->start();
    // Two quick failures, then a third 10 s after its browser was made: a 4 s wait.
    for (int i = 0; i < 2; ++i) {
        latest(Kind::network).state(State::failed, 1);
        advance(0s);
        // The first failure waits 1 s and the second 2 s, which brings the count to three
        // browsers.
        advance(Seconds(i == 0 ? 1 : 2));
    }
    ASSERT_EQ(count(Kind::network), 3u);
    // 10 s of life is too short to clear the failure count, so the next wait doubles again to 4 s.
    advance(10s);
    latest(Kind::network).state(State::failed, 1);
    latest(Kind::network).state(State::failed, 1); // a second report of the same browser counts once
    advance(3.9s);
    // Checking at 3.9 s and again at 4 s pins the delay from both sides.
    EXPECT_EQ(count(Kind::network), 3u);
    advance(0.1s);
    EXPECT_EQ(count(Kind::network), 4u);
    // After 30 s of life the count starts over: 1 s.
    advance(30s);
    latest(Kind::network).state(State::failed, 1);
    advance(0.9s);
    EXPECT_EQ(count(Kind::network), 4u);
    advance(0.1s);
    EXPECT_EQ(count(Kind::network), 5u);
}

TEST_F(Browsing, FailingInTheBackgroundWaitsForTheReturnThenRebuildsAtOnce) {
    browsing->start();
    browsing->setInForeground(false);
    latest(Kind::network).state(State::failed, 1);
    // Far longer than any retry delay in these tests, so the unchanged count shows that no retry
    // is pending in the background.
    advance(60s);
    EXPECT_EQ(count(Kind::network), 1u);
    EXPECT_TRUE(latest(Kind::network).cancelled);
    // The two calls together make one browser, not one each, and without any wait.
    browsing->setInForeground(true);
    browsing->cameForward();
    EXPECT_EQ(count(Kind::network), 2u);
    // Failure count back at 0: a quick failure now waits 1 s.
    latest(Kind::network).state(State::failed, 1);
    advance(1s);
    EXPECT_EQ(count(Kind::network), 3u);
}

TEST_F(Browsing, SettleWindowKeepsRowsForThreeSecondsAfterARebuild) {
    browsing->start();
    latest(Kind::network).results({mac("A"), mac("B")});
    advance(0s);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    browsing->cameForward();
    // The new browser reports only B. A is now known only from the browser before it.
    latest(Kind::network).results({mac("B")});
    advance(1s);
    // Fresh results come first and the kept rows follow, hence B before A.
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "A"})) << "A stays while the new browser settles; B once";
    // 1 s and 2 s make 3 s since the rebuild, the end of the window, so A goes.
    advance(2s);
    EXPECT_EQ(names(), (std::vector<std::string>{"B"}));
}

TEST_F(Browsing, AFailedBrowsersRowsStayUntilTheRebuiltOneSettles) {
    browsing->start();
    latest(Kind::network).results({mac("A")});
    advance(0s);
    latest(Kind::network).state(State::failed, 1);
    advance(0.5s);
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    // The window starts at the rebuild, not at the failure: failed at 0 s, rebuilt at 1 s, A gone
    // at 4 s. The new browser never reports, so the end of the window alone must remove the row.
    advance(0.5s); // rebuilt at 1 s
    ASSERT_EQ(count(Kind::network), 2u);
    advance(2.9s);
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    advance(0.1s);
    EXPECT_TRUE(names().empty());
}

TEST_F(Browsing, HintAfterThreeSecondsByTheRecheckAndNearbyAtOnceWhenAsked) {
    browsing->start();
    // The test makes no call of its own here. The hint has to come from a recheck that the
    // browsing scheduled itself.
    advance(2.9s);
    EXPECT_FALSE(browsing->showsNearbyHint());
    advance(0.1s);
    EXPECT_TRUE(browsing->showsNearbyHint());
    // The hint alone starts no nearby browser; that takes a request or a missing remembered Mac.
    EXPECT_EQ(count(Kind::nearby), 0u);
    EXPECT_EQ(status, BonjourBrowsing::searchingText) << "the hint keeps the plain searching text";

    browsing->setAskedNearby(true);
    browsing->updateDiscovery();
    EXPECT_EQ(count(Kind::nearby), 1u);
    EXPECT_TRUE(browsing->searchingNearby());

    latest(Kind::network).results({mac("A")});
    advance(0s);
    // One listed Mac hides the hint, while the nearby search goes on and now shows in the status.
    EXPECT_FALSE(browsing->showsNearbyHint());
    EXPECT_EQ(status, BonjourBrowsing::searchingNearbyText);

    connected = true;
    // Set before the update to show that a status other than the searching texts is not
    // overwritten when the nearby search stops.
    status = "Connected to A";
    browsing->updateDiscovery();
    EXPECT_TRUE(latest(Kind::nearby).cancelled);
    EXPECT_FALSE(browsing->searchingNearby());
    EXPECT_FALSE(browsing->showsNearbyHint());
    EXPECT_EQ(status, "Connected to A");
}

// Where no peer-to-peer browsing exists the state says so: asked or not, no nearby browser, no
// claim of searching nearby; the hint still shows.
TEST_F(Browsing, WithoutNearbyBrowsingNothingClaimsToSearchNearby) {
    browsing->setNearbyAvailable(false);
    // A remembered Mac that is missing and an explicit request each start a nearby browser in the
    // other tests. Here both hold and neither may.
    remembered = {"Air"};
    browsing->start();
    browsing->setAskedNearby(true);
    advance(3s);
    browsing->updateDiscovery();
    EXPECT_EQ(count(Kind::nearby), 0u);
    EXPECT_FALSE(browsing->nearbyAvailable());
    EXPECT_FALSE(browsing->searchingNearby());
    EXPECT_TRUE(browsing->showsNearbyHint());
    EXPECT_EQ(status, BonjourBrowsing::searchingText);
}

TEST_F(Browsing, ARememberedMacMissingForThreeSecondsStartsTheNearbyBrowser) {
    remembered = {"Air"};
    browsing->start();
    // Nobody asked for nearby here; the missing "Air" alone starts the browser once 3 s have
    // passed.
    advance(2.9s);
    EXPECT_EQ(count(Kind::nearby), 0u);
    advance(0.1s);
    EXPECT_EQ(count(Kind::nearby), 1u);
}

TEST_F(Browsing, DeniedThenReadyRestartsTheSearchClock) {
    browsing->start();
    advance(5s);
    latest(Kind::network).state(State::waiting, DNSStatus::policyDenied);
    advance(0s);
    EXPECT_TRUE(browsing->localNetworkDenied());
    EXPECT_EQ(status, BonjourBrowsing::deniedText);
    // The search is 5 s old, long enough for the hint, but the denial hides it.
    EXPECT_FALSE(browsing->showsNearbyHint());
    latest(Kind::network).state(State::ready, std::nullopt);
    advance(0s);
    EXPECT_FALSE(browsing->localNetworkDenied());
    // The search now counts from 5 s, so the hint is due at 8 s and not at once.
    EXPECT_EQ(browsing->searchingSince(), 5);
    EXPECT_EQ(status, BonjourBrowsing::searchingText);
    EXPECT_FALSE(browsing->showsNearbyHint());
    advance(3s);
    EXPECT_TRUE(browsing->showsNearbyHint());
}

TEST_F(Browsing, ReportsOfAReplacedBrowserAndAfterTheEndAreDropped) {
    browsing->start();
    FakeBrowser* first = &latest(Kind::network);
    // A copy, so the old handler can still be called whatever the browsing does with the one in
    // the fake.
    auto oldResults = first->results;
    browsing->cameForward();
    oldResults({mac("Ghost")});
    advance(0s);
    EXPECT_TRUE(names().empty());
    auto handler = latest(Kind::network).results;
    // The copied handler outlives the browsing and is called after its end, so it must not reach
    // into the destroyed object.
    browsing.reset();
    handler({mac("Late")});
    advance(10s); // nothing runs against the ended object
}
