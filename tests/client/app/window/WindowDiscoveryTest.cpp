// A window's finding of Macs over fake browsers, in virtual time: the start makes one network
// browser; a settled result becomes a row before the session's own steps run; saved Macs get their
// their away rows from the first moment, before any result; coming back from the background
// rebuilds the browser.
#include <gtest/gtest.h>

#include "WindowDiscovery.h"
#include "tovi/core/Base64URL.h"
#include "tovi/pairing/RecognitionTag.h"

namespace tovi {
namespace {

using namespace std::chrono_literals;

// Counts its cancels where the test can still read them once the browser is gone.
struct FakeBrowser final : dnssd::BonjourBrowser {
    explicit FakeBrowser(int& cancels) : cancels(cancels) {}
    // The handlers are kept, not called, so a test plays the network itself by calling
    // results(...) on the browser. Without a kept handler there would be no way to bring in an
    // answer.
    void setResultsHandler(ResultsHandler handler) override { results = std::move(handler); }
    void setStateHandler(StateHandler handler) override { state = std::move(handler); }
    void start(Scheduler&) override { started = true; }
    void cancel() override { ++cancels; }
    ResultsHandler results;
    StateHandler state;
    bool started = false;
    int& cancels;
};

// Members are destroyed in reverse order, so discovery, declared last, goes first. Its hooks
// capture this fixture and its browsers hold a reference to cancels, so new fields they use belong
// above it.
struct WindowDiscoveryTest : ::testing::Test {
    ManualScheduler main, network;
    // Plain pointers to browsers that the discovery owns. One may dangle once the discovery has
    // dropped that browser, which is why the tests read cancels from the fixture and not from the
    // browser.
    std::vector<FakeBrowser*> browsers;
    int cancels = 0;
    std::vector<SavedMac> saved;
    std::vector<std::string> calls;
    std::string status = "Looking for Macs on this network";
    std::unique_ptr<WindowDiscovery> discovery;

    void SetUp() override {
        WindowDiscovery::Seams seams;
        seams.browsers = [this](BonjourBrowsing::Kind kind) -> std::unique_ptr<dnssd::BonjourBrowser> {
            // Other kinds of browsing get no browser here, so the size of browsers counts network
            // browsers alone.
            if (kind != BonjourBrowsing::Kind::network) return nullptr;
            auto browser = std::make_unique<FakeBrowser>(cancels);
            browsers.push_back(browser.get());
            return browser;
        };
        seams.addresses = [] { return std::vector<net::InterfaceAddress>{}; };
        WindowDiscovery::Hooks hooks;
        hooks.savedMacs = [this] { return saved; };
        hooks.storeSavedMacs = [this](std::vector<SavedMac> list) { saved = std::move(list); };
        hooks.connected = [] { return false; };
        hooks.status = [this] { return status; };
        hooks.setStatus = [this](const std::string& s) { status = s; };
        // This hook and sessionSteps write to the same list, so one comparison checks both how
        // often they ran and which came first.
        hooks.rowsChanged = [this] { calls.push_back("rows"); };
        hooks.sessionSteps = [this] { calls.push_back("session steps"); };
        discovery = std::make_unique<WindowDiscovery>(main, network, std::move(seams), std::move(hooks));
    }
    // Calls the steps by hand in the order a window's start uses, and runs no scheduler. What a
    // test sees straight after start() was therefore done within these calls.
    void start() {
        discovery->markSearchStart();
        discovery->makeNetworkBrowser();
        discovery->recomputeMacs();
        discovery->updateDiscovery();
    }
    // Runs what is queued, moves virtual time, then runs what became due or was queued by that.
    // With the default of 0 s it just drains the main scheduler; the network scheduler is not run.
    void settle(Seconds by = 0s) {
        main.runPending();
        main.advance(by);
        main.runPending();
    }
    std::vector<std::string> rowIDs() const {
        std::vector<std::string> out;
        for (const auto& row : discovery->macs()) out.push_back(row.id());
        return out;
    }
};

// Each announced service has the same address and interface, so two results differ by name and tag
// alone. Without a tag the "r" entry is left out altogether, not sent empty.
dnssd::BrowseResult announced(const std::string& name, std::optional<std::string> tag) {
    std::vector<HomeDoorTXT::TXTEntry> txt{{"p", "1"}};
    if (tag) txt.push_back({"r", *tag});
    return {name, "_velnortovi._tcp", "local", {"10.0.0.2", 7455}, {{"wlan0", 0, net::InterfaceKind::wifi}}, txt};
}

TEST_F(WindowDiscoveryTest, StartMakesOneNetworkBrowserAndResultsBecomeRowsBeforeTheSessionSteps) {
    start();
    // start() has already made the browser; a second call must keep it rather than add another.
    discovery->makeNetworkBrowser();
    ASSERT_EQ(browsers.size(), 1u) << "one network browser for the window's life";
    EXPECT_TRUE(browsers[0]->started);
    EXPECT_TRUE(rowIDs().empty());

    // A saved Mac recognised by its tag gets the row's macID.
    const Bytes key(32, 7);
    // The record holds the Base64URL text of the same 32 bytes that the announced tag is made
    // from, so "Desk" can be recognised. "Lab" is announced without a tag and stays a plain row.
    SavedMac desk;
    desk.macID = "DESKDESKDESKDESK";
    desk.name = "Desk";
    desk.recognitionKey = Base64URL::encode(key);
    desk.pairedAt = 1;
    saved = {desk};
    browsers[0]->results({announced("Desk", RecognitionTag::make(key, Bytes(6, 1))), announced("Lab", std::nullopt)});
    settle();
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"network:Desk", "network:Lab"}));
    EXPECT_EQ(discovery->macs()[0].macID, desk.macID);
    // The list was not cleared after start(), so this also shows that a start without any Mac
    // calls neither hook. One batch of two results gives one "rows", not two.
    EXPECT_EQ(calls, (std::vector<std::string>{"rows", "session steps"}));

    // The same results again: nothing new is published, the session still looks.
    calls.clear();
    browsers[0]->results({announced("Desk", RecognitionTag::make(key, Bytes(6, 1))), announced("Lab", std::nullopt)});
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"session steps"}));

    // From here browsers[0] points to a destroyed object; the counter in the fixture is what can
    // still be read.
    discovery.reset();
    EXPECT_EQ(cancels, 1) << "the browser ends with the window";
}

// The record has neither addresses nor a recognition key, and still gets a row: its id is
// "remote:" followed by the macID. After 3.1 s of virtual time without a result the same single
// row must remain.
TEST_F(WindowDiscoveryTest, AwayRowsOfSavedMacsAreThereFromTheStartWithoutAnyResult) {
    SavedMac away;
    away.macID = "AWAYAWAYAWAYAWAY";
    away.name = "Studio";
    away.pairedAt = 1;
    saved = {away};
    start();
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"remote:AWAYAWAYAWAYAWAY"})) << "before any browsing answer";
    settle(3100ms);
    EXPECT_EQ(rowIDs(), (std::vector<std::string>{"remote:AWAYAWAYAWAYAWAY"}));
}

TEST_F(WindowDiscoveryTest, BackFromTheBackgroundTheBrowserIsRebuiltAndTheStepsRun) {
    start();
    ASSERT_EQ(browsers.size(), 1u);
    calls.clear();
    discovery->setForeground(true);
    EXPECT_EQ(browsers.size(), 1u) << "already in the foreground: nothing to do";
    discovery->setForeground(false);
    settle();
    EXPECT_EQ(browsers.size(), 1u);
    discovery->setForeground(true);
    settle();
    ASSERT_EQ(browsers.size(), 2u);
    // Two browsers were made and one cancel counted, so the old one ended exactly once and the new
    // one is live. No "rows" is expected in calls, since the list was empty before and after the
    // rebuild.
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(browsers[1]->started);
    EXPECT_EQ(calls, (std::vector<std::string>{"session steps"}));
}

} // namespace
} // namespace tovi
