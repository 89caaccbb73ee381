/*
 * Runs a network browser and, when the discovery policy asks for it, a nearby one, each with its
 * own Life of results, timers and failure count. Browser callbacks are posted to main, where
 * showResults() merges new results with those kept from an earlier browser and triggers the
 * discovery steps. A failure or a return to the foreground leads through rebuildIfDue() to
 * rebuildBrowser(), which keeps the old results for a short while so the list does not go blank.
 * updateDiscovery() starts or stops the nearby browser and sets the flags, the status text and the
 * next recheck. A generation number per browser keeps late callbacks of a replaced one out.
 */
#include "BonjourBrowsing.h"

#include <algorithm>
#include <cmath>

#include "DiscoveryPolicy.h"
#include "tovi/identity/NetworkError.h"

namespace tovi {

namespace {
const std::string& nameOf(const dnssd::BrowseResult& result) { return result.name; }
} // namespace

BonjourBrowsing::BonjourBrowsing(Scheduler& main, Scheduler& network, BrowserFactory factory, Hooks hooks)
    : main_(main), network_(network), factory_(std::move(factory)), hooks_(std::move(hooks)), searchingSince_(now()) {}

BonjourBrowsing::~BonjourBrowsing() {
    // alive_ is released before the timers and browsers are cancelled, so a step already posted or
    // due does nothing.
    alive_.reset();
    cancelWork(discoveryRecheck_);
    for (auto& life : lives_) {
        cancelWork(life.rebuildWork);
        cancelWork(life.settleWork);
        if (life.browser) life.browser->cancel();
    }
}

void BonjourBrowsing::cancelWork(std::optional<Scheduler::TimerId>& work) {
    if (work) main_.cancel(*work);
    work.reset();
}

// A slot holds one timer, and scheduling again replaces the earlier one. A delay that is zero or
// already past becomes 0.01 s, so the step runs later and never inside this call.
void BonjourBrowsing::later(std::optional<Scheduler::TimerId>& slot, double delay, std::function<void()> step) {
    cancelWork(slot);
    std::weak_ptr<bool> alive = alive_;
    slot = main_.after(Seconds(std::max(delay, 0.01)), [alive, step = std::move(step)] {
        if (alive.lock()) step();
    });
}

void BonjourBrowsing::start() {
    if (browsing_) return;
    // The search clock is set before the discovery steps run, as updateDiscovery() passes it to
    // the policy.
    searchingSince_ = now();
    startNetworkBrowser();
    if (hooks_.discoverySteps) hooks_.discoverySteps();
}

void BonjourBrowsing::startNetworkBrowser() {
    if (browsing_) return;
    browsing_ = true;
    makeBrowser(Kind::network);
}

void BonjourBrowsing::cameForward() {
    if (!browsing_) return;
    // Coming forward rebuilds at once, whether or not the browser failed and whatever retry delay
    // was pending.
    rebuildIfDue(Kind::network, true);
    if (nearbyExists()) rebuildIfDue(Kind::nearby, true);
    if (hooks_.discoverySteps) hooks_.discoverySteps();
}

void BonjourBrowsing::makeBrowser(Kind kind) {
    Life& l = life(kind);
    l.browser = factory_ ? factory_(kind) : nullptr;
    l.startedAt = now();
    // The number changes even when the factory gives no browser, so callbacks of the previous one
    // stop matching either way. Both handlers are set before start(), so no early result is
    // missed.
    const std::uint64_t generation = ++generations_;
    l.generation = generation;
    if (!l.browser) return;
    std::weak_ptr<bool> alive = alive_;
    Scheduler& main = main_;
    l.browser->setResultsHandler([this, alive, &main, kind, generation](const std::vector<dnssd::BrowseResult>& results) {
        main.post([this, alive, kind, generation, results] {
            // Checked on main when the step runs, since the browser may have been replaced or
            // stopped between the callback and now.
            if (!alive.lock() || life(kind).generation != generation || !life(kind).browser) return;
            life(kind).fresh = results;
            showResults(kind);
        });
    });
    l.browser->setStateHandler([this, alive, &main, kind, generation](dnssd::BonjourBrowser::State state,
                                                                       std::optional<int> error) {
        main.post([this, alive, kind, generation, state, error] {
            if (!alive.lock() || life(kind).generation != generation || !life(kind).browser) return;
            browserChanged(kind, state, error);
        });
    });
    l.browser->start(network_);
}

void BonjourBrowsing::showResults(Kind kind) {
    Life& l = life(kind);
    const double t = now();
    l.results = DiscoveryPolicy::browserResults(l.kept, l.fresh, nameOf, l.settleEnds, t);
    // Once the settling time is over, the kept results are dropped and only what the current
    // browser reports counts.
    if (l.settleEnds && *l.settleEnds <= t) {
        l.kept.clear();
        l.settleEnds.reset();
    }
    if (hooks_.discoverySteps) hooks_.discoverySteps();
}

void BonjourBrowsing::browserChanged(Kind kind, dnssd::BonjourBrowser::State state, std::optional<int> error) {
    using State = dnssd::BonjourBrowser::State;
    if (state == State::failed) return browserFailed(kind);
    // Of the nearby browser only a failure matters; the permission state below is taken from the
    // network browser alone.
    if (kind == Kind::nearby) return;
    if (state == State::waiting && error == DNSStatus::policyDenied) {
        if (!localNetworkDenied_) {
            localNetworkDenied_ = true;
            updateDiscovery();
        }
    } else if (state == State::ready && localNetworkDenied_) {
        localNetworkDenied_ = false;
        // The time spent without permission should not count as searching, so the clock restarts
        // when the browser becomes ready.
        searchingSince_ = now();
        updateDiscovery();
    }
}

void BonjourBrowsing::browserFailed(Kind kind) {
    Life& l = life(kind);
    if (l.failedAt) return; // one failure per browser
    const double t = now();
    // A browser that ran for 30 s or more starts the count afresh. With 3 earlier failures, one
    // after 12 s makes 4 and picks a later delay, while one after 45 s makes 1.
    l.failures = t - l.startedAt >= 30 ? 1 : l.failures + 1;
    l.failedAt = t;
    cancelWork(l.settleWork);
    l.kept = l.results;
    l.fresh.clear();
    // No end is set while there is no working browser: the last results stay listed until
    // rebuildBrowser() puts a real time here.
    l.settleEnds = INFINITY;
    if (l.browser) l.browser->cancel();
    rebuildIfDue(kind, false);
}

void BonjourBrowsing::rebuildIfDue(Kind kind, bool cameForward) {
    Life& l = life(kind);
    cancelWork(l.rebuildWork);
    const double t = now();
    if (cameForward) return rebuildBrowser(kind, true);
    // In the background or without a failure nothing is scheduled, so coming forward is what
    // brings a failed browser back.
    if (!inForeground_ || !l.failedAt) return;
    const auto& retry = DiscoveryPolicy::browserRetry;
    const double delay = retry[std::size_t(std::min(std::max(l.failures, 1), int(retry.size())) - 1)];
    const double due = *l.failedAt + delay;
    if (t >= due) return rebuildBrowser(kind, false);
    // The timer comes back through this method, so the foreground and the failure are checked
    // again when it fires.
    later(l.rebuildWork, due - t, [this, kind] { rebuildIfDue(kind, false); });
}

void BonjourBrowsing::rebuildBrowser(Kind kind, bool cameForward) {
    Life& l = life(kind);
    cancelWork(l.rebuildWork);
    cancelWork(l.settleWork);
    const double t = now();
    // Coming forward clears the failure count, so the next failure starts again from the first
    // retry delay.
    if (cameForward) l.failures = 0;
    l.failedAt.reset();
    l.fresh.clear();
    l.kept = l.results;
    // The new browser gets 3 s to find the old entries again before those it did not report
    // disappear.
    l.settleEnds = t + 3;
    if (l.browser) l.browser->cancel();
    l.browser.reset();
    makeBrowser(kind);
    // Needed even if the new browser reports nothing, since without this call the kept results
    // would stay on show after their time.
    later(l.settleWork, 3, [this, kind] { showResults(kind); });
}

void BonjourBrowsing::stopNearbyBrowser() {
    Life& l = life(Kind::nearby);
    if (l.browser) l.browser->cancel();
    cancelWork(l.rebuildWork);
    cancelWork(l.settleWork);
    // The timers are cancelled before this because a fresh Life forgets their ids. It also clears
    // the results, so nearby entries do not linger.
    l = Life{};
}

// Gathers the present state for the policy and applies its decision. A hook that is not set counts
// as not connected, nothing remembered or nothing listed.
void BonjourBrowsing::updateDiscovery() {
    const double t = now();
    DiscoveryPolicy::Input input;
    input.now = t;
    input.connected = hooks_.connected && hooks_.connected();
    for (const auto& result : networkResults()) input.onNetwork.insert(result.name);
    if (hooks_.remembered) input.remembered = hooks_.remembered();
    input.searchingSince = searchingSince_;
    input.askedNearby = askedNearby_;
    input.nearbyRunning = nearbyExists();
    input.listed = hooks_.listed ? hooks_.listed() : 0;
    input.localNetworkDenied = localNetworkDenied_;
    const auto decision = DiscoveryPolicy::decide(input);
    const bool nearby = decision.nearby && nearbyAvailable_;

    const bool running = nearbyExists();
    if (nearby && !running) {
        life(Kind::nearby) = Life{};
        makeBrowser(Kind::nearby);
    } else if (!nearby && running) {
        stopNearbyBrowser();
        // The nearby results went with the browser, so the list is recomputed to take their rows
        // out.
        if (hooks_.recomputeMacs) hooks_.recomputeMacs();
    }
    if (searchingNearby_ != nearby || showsNearbyHint_ != decision.showHint) {
        searchingNearby_ = nearby;
        showsNearbyHint_ = decision.showHint;
        if (hooks_.flagsChanged) hooks_.flagsChanged();
    }
    if (hooks_.status && hooks_.setStatus) {
        const std::string current = hooks_.status();
        // Only one of the three search texts is replaced, so a dialling or failure message set
        // elsewhere stays. A denied network wins over the nearby text, which shows only while
        // there is no hint.
        if (current == searchingText || current == searchingNearbyText || current == deniedText) {
            const std::string next = localNetworkDenied_ ? deniedText
                                     : nearby && !decision.showHint ? searchingNearbyText
                                                                             : searchingText;
            if (next != current) hooks_.setStatus(next);
        }
    }
    // The earlier recheck goes even when the policy asks for no new one, so at most one is pending
    // and it follows the latest decision.
    cancelWork(discoveryRecheck_);
    if (decision.lookAgainAt) {
        later(discoveryRecheck_, *decision.lookAgainAt - t, [this] {
            if (hooks_.discoverySteps) hooks_.discoverySteps();
        });
    }
}

} // namespace tovi
