#pragma once

// The session object's Bonjour browsing: the network browser for the window's life, the nearby
// browser while the discovery rule asks for it, settling of results across a rebuild, rebuilding
// a failed browser with a growing delay, the nearby flags and the searching texts of the status
// line. Lives on the main Scheduler; the browsers report on the network Scheduler and every
// report hops to main. Work items and browsers end with the object.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tovi/core/Scheduler.h"
#include "tovi/dnssd/BonjourBrowser.h"

namespace tovi {

class BonjourBrowsing {
public:
    enum class Kind { network, nearby };

    static constexpr const char* searchingText = "Looking for Macs on this network";
    static constexpr const char* searchingNearbyText = "Looking for Macs on this network and nearby";
    static constexpr const char* deniedText = "To find your Mac, allow Local Network for Velnor Tovi in Settings.";

    // May return null (no nearby browsing on this system): the nearby rules then run with no results.
    using BrowserFactory = std::function<std::unique_ptr<dnssd::BonjourBrowser>(Kind)>;

    // What the browsing reads of and does to the rest of the session object.
    struct Hooks {
        std::function<void()> discoverySteps; // recomputeMacs(), updateDiscovery(), … in their fixed order
        std::function<void()> recomputeMacs;
        std::function<bool()> connected;
        std::function<std::set<std::string>()> remembered; // the direct-wireless list
        std::function<int()> listed;                       // rows in `macs`
        std::function<std::string()> status;
        std::function<void(const std::string&)> setStatus;
        std::function<void()> flagsChanged; // searchingNearby or showsNearbyHint changed
    };

    BonjourBrowsing(Scheduler& main, Scheduler& network, BrowserFactory factory, Hooks hooks);
    ~BonjourBrowsing();
    BonjourBrowsing(const BonjourBrowsing&) = delete;
    BonjourBrowsing& operator=(const BonjourBrowsing&) = delete;

    void start(); // once: the network browser, then the discovery steps
    // Once: only the network browser; the caller runs the discovery steps in its own order.
    void startNetworkBrowser();
    void cameForward();
    void setInForeground(bool inForeground) { inForeground_ = inForeground; }
    void setAskedNearby(bool asked) { askedNearby_ = asked; }
    void restartSearchClock() { searchingSince_ = now(); }
    // Whether this system can browse over peer-to-peer links at all. Without it the nearby browser
    // never starts, nothing claims to search nearby, and `nearbyAvailable` says why.
    void setNearbyAvailable(bool available) { nearbyAvailable_ = available; }
    bool nearbyAvailable() const { return nearbyAvailable_; }
    void updateDiscovery();

    const std::vector<dnssd::BrowseResult>& networkResults() const { return lives_[0].results; }
    const std::vector<dnssd::BrowseResult>& nearbyResults() const { return lives_[1].results; }
    bool browsing() const { return browsing_; }
    bool searchingNearby() const { return searchingNearby_; }
    bool showsNearbyHint() const { return showsNearbyHint_; }
    bool localNetworkDenied() const { return localNetworkDenied_; }
    bool askedNearby() const { return askedNearby_; }
    double searchingSince() const { return searchingSince_; }

private:
    struct Life {
        double startedAt = 0;
        int failures = 0;
        std::optional<double> failedAt;
        std::vector<dnssd::BrowseResult> fresh;
        std::vector<dnssd::BrowseResult> kept;
        std::optional<double> settleEnds;
        std::optional<Scheduler::TimerId> rebuildWork;
        std::optional<Scheduler::TimerId> settleWork;
        std::unique_ptr<dnssd::BonjourBrowser> browser;
        std::uint64_t generation = 0; // which browser the reports belong to
        std::vector<dnssd::BrowseResult> results; // settled, what the rows read
    };

    double now() const { return main_.now().count(); }
    // A nearby browser was made (the factory may have had none to give on this system).
    bool nearbyExists() const { return lives_[1].generation != 0; }
    Life& life(Kind kind) { return lives_[kind == Kind::network ? 0 : 1]; }
    void makeBrowser(Kind kind);
    void showResults(Kind kind);
    void browserChanged(Kind kind, dnssd::BonjourBrowser::State state, std::optional<int> error);
    void browserFailed(Kind kind);
    void rebuildIfDue(Kind kind, bool cameForward);
    void rebuildBrowser(Kind kind, bool cameForward);
    void stopNearbyBrowser();
    void cancelWork(std::optional<Scheduler::TimerId>& work);
    void later(std::optional<Scheduler::TimerId>& slot, double delay, std::function<void()> step);

    Scheduler& main_;
    Scheduler& network_;
    BrowserFactory factory_;
    Hooks hooks_;
    Life lives_[2];
    bool browsing_ = false;
    bool inForeground_ = true;
    bool askedNearby_ = false;
    bool localNetworkDenied_ = false;
    bool searchingNearby_ = false;
    bool showsNearbyHint_ = false;
    bool nearbyAvailable_ = true;
    double searchingSince_ = 0;
    std::optional<Scheduler::TimerId> discoveryRecheck_;
    std::uint64_t generations_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovi
