/*
 * Joins one window's Bonjour browsing to its list of rows. The browsing is handed discoverySteps
 * as a hook, which rebuilds the rows, applies the discovery rules and then runs the session's
 * steps; the window reaches the same browsing through thin forwarding methods. Rows and sightings
 * are carried over from one recompute to the next, and rowsChanged is called only when the rows
 * differ.
 */
#include "WindowDiscovery.h"

#include "tovi/dnssd/BonjourBrowser.h"

namespace tovi {

WindowDiscovery::Seams WindowDiscovery::Seams::desktop() {
    Seams seams;
    seams.browsers = [](BonjourBrowsing::Kind kind) -> std::unique_ptr<dnssd::BonjourBrowser> {
        if (kind == BonjourBrowsing::Kind::network) return dnssd::makeAvahiBrowser();
        return nullptr;
    };
    seams.addresses = [] { return net::addressSnapshot(); };
    // Avahi has no peer-to-peer links to browse over.
    seams.nearbyAvailable = false;
    return seams;
}

WindowDiscovery::WindowDiscovery(Scheduler& main, Scheduler& network, Seams seams, Hooks hooks)
    : main_(main), network_(network), seams_(std::move(seams)), hooks_(std::move(hooks)) {
    BonjourBrowsing::Hooks browsing;
    browsing.discoverySteps = [this] { discoverySteps(); };
    browsing.recomputeMacs = [this] { recomputeMacs(); };
    // A missing connected hook reads as not connected, and a missing remembered hook below as an
    // empty set.
    browsing.connected = [this] { return hooks_.connected && hooks_.connected(); };
    browsing.remembered = [this] { return hooks_.remembered ? hooks_.remembered() : std::set<std::string>{}; };
    browsing.listed = [this] { return int(macs_.size()); };
    browsing.status = hooks_.status;
    browsing.setStatus = hooks_.setStatus;
    browsing.flagsChanged = [this] {
        if (hooks_.flagsChanged) hooks_.flagsChanged();
    };
    browsing_ = std::make_unique<BonjourBrowsing>(main_, network_, seams_.browsers, std::move(browsing));
    browsing_->setNearbyAvailable(seams_.nearbyAvailable);
}

bool WindowDiscovery::searchingNearby() const { return browsing_->searchingNearby(); }
bool WindowDiscovery::showsNearbyHint() const { return browsing_->showsNearbyHint(); }
bool WindowDiscovery::nearbyAvailable() const { return browsing_->nearbyAvailable(); }

WindowDiscovery::~WindowDiscovery() { alive_.reset(); }

void WindowDiscovery::markSearchStart() { browsing_->restartSearchClock(); }

void WindowDiscovery::restartSearch() {
    browsing_->restartSearchClock();
    browsing_->setAskedNearby(false);
}

void WindowDiscovery::makeNetworkBrowser() { browsing_->startNetworkBrowser(); }

void WindowDiscovery::recomputeMacs() {
    MacRows::Input input;
    input.networkResults = browsing_->networkResults();
    input.nearbyResults = browsing_->nearbyResults();
    if (hooks_.savedMacs) input.savedMacs = hooks_.savedMacs();
    if (seams_.addresses) input.own = MacRows::ownAddresses(seams_.addresses());
    input.localNetworkDenied = browsing_->localNetworkDenied();
    input.searchingSince = browsing_->searchingSince();
    input.now = main_.now().count();
    auto output = MacRows::recompute(input, sightings_);
    // Kept even when the rows turn out equal, so it precedes the early return. It also precedes
    // the storing below: if that leads back here, the nested run starts from the new sightings.
    sightings_ = std::move(output.sightings);
    if (output.savedMacs && hooks_.storeSavedMacs) hooks_.storeSavedMacs(std::move(*output.savedMacs));
    if (output.macs == macs_) return;
    macs_ = std::move(output.macs);
    if (hooks_.rowsChanged) hooks_.rowsChanged();
}

void WindowDiscovery::updateDiscovery() { browsing_->updateDiscovery(); }

void WindowDiscovery::setForeground(bool foreground) {
    // Only the step from background to foreground counts. foreground_ starts out true, so a first
    // report of true passes the flag on and rebuilds nothing.
    const bool cameForward = foreground && !foreground_;
    foreground_ = foreground;
    browsing_->setInForeground(foreground);
    if (cameForward) browsing_->cameForward();
}

void WindowDiscovery::discoverySteps() {
    recomputeMacs();
    updateDiscovery();
    if (hooks_.sessionSteps) hooks_.sessionSteps();
}

} // namespace tovi
