#pragma once

// How one window finds Macs: the Bonjour browsing (the network browser for the window's life, the
// nearby rules) and the rows built from the settled results of both browsers, the saved Macs and
// this device's addresses. Every settled change runs the discovery
// steps in their fixed order: the rows, the discovery rules, then the session's own steps (the
// re-dial and the path moves) through `Hooks::sessionSteps`. Main thread only; the browsers report
// on the network Scheduler and hop here.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connect/BonjourBrowsing.h"
#include "connect/FoundMac.h"
#include "connect/MacRows.h"
#include "connect/SavedMac.h"
#include "tovi/core/Scheduler.h"
#include "tovi/net/InterfaceCatalog.h"

namespace tovi {

class WindowDiscovery {
public:
    // The system services, null where a window has none (tests in the machine's own namespace
    // browse nothing).
    struct Seams {
        BonjourBrowsing::BrowserFactory browsers;
        std::function<std::vector<net::InterfaceAddress>()> addresses; // this device's, for the rows

        // Whether `browsers` can browse over peer-to-peer links (the nearby kind).
        bool nearbyAvailable = true;

        // Avahi for the network kind (no nearby browsing here), getifaddrs.
        static Seams desktop();
    };

    struct Hooks {
        std::function<std::vector<SavedMac>()> savedMacs;
        std::function<void(std::vector<SavedMac>)> storeSavedMacs; // the seen-over-TLS marking
        std::function<bool()> connected;
        std::function<std::set<std::string>()> remembered; // Macs that allow direct wireless
        std::function<std::string()> status;
        std::function<void(const std::string&)> setStatus;
        std::function<void()> rowsChanged;
        std::function<void()> sessionSteps; // reconnectIfListed and the three path checks
        std::function<void()> flagsChanged; // searchingNearby or showsNearbyHint changed
    };

    WindowDiscovery(Scheduler& main, Scheduler& network, Seams seams, Hooks hooks);
    ~WindowDiscovery();
    WindowDiscovery(const WindowDiscovery&) = delete;
    WindowDiscovery& operator=(const WindowDiscovery&) = delete;

    // The start steps' parts, each once however often they are called.
    void markSearchStart();
    bool searchingNearby() const;
    bool showsNearbyHint() const;
    bool nearbyAvailable() const;
    // After a session ends with a fresh search: the clock restarts and no nearby ask is remembered.
    void restartSearch();
    void makeNetworkBrowser();
    void recomputeMacs();
    void updateDiscovery();
    // Back in the foreground from the background, a started search rebuilds its browsers at once
    // and runs the discovery steps; a failed browser waits for its rebuild only in the foreground.
    void setForeground(bool foreground);

    const std::vector<FoundMac>& macs() const { return macs_; }

private:
    void discoverySteps();

    Scheduler& main_;
    Scheduler& network_;
    Seams seams_;
    Hooks hooks_;
    std::unique_ptr<BonjourBrowsing> browsing_;
    bool foreground_ = true;
    std::vector<FoundMac> macs_;
    MacRows::Sightings sightings_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovi
