/*
 * Takes a saved Mac's id to either an adopted connection or a status line. dialSaved() turns the
 * record into ordered candidates with their accepted keys and starts a connector. The connector's
 * callbacks post to main, where won() matches the fingerprint to a record and adoptWinner() hands
 * the connection to the session, while dialFailed() words the outcome and updates the pending
 * reconnect. connector_ marks the dial in progress, and a callback from any other connector is
 * dropped. After adoption, firstListDeadline_ limits how long the connection may stay unconnected.
 */
#include "AwayDial.h"

#include <algorithm>

#include "DiscoveryPolicy.h"
#include "RemoteCopy.h"
#include "SavedMacs.h"

namespace tovi {

using RemoteDialPolicy::Candidate;
using RemoteDialPolicy::Failure;

namespace {

std::optional<SavedMac> find(const std::vector<SavedMac>& saved, const std::string& macID) {
    for (const auto& mac : saved) {
        if (mac.macID == macID) return mac;
    }
    return std::nullopt;
}

// The record's own addresses come first and the typed ones after them; an address in both lists
// appears twice here.
std::vector<MacAddress> allAddresses(const SavedMac& mac) {
    std::vector<MacAddress> out = mac.addresses;
    if (mac.typedAddresses) out.insert(out.end(), mac.typedAddresses->begin(), mac.typedAddresses->end());
    return out;
}

} // namespace

AwayDial::AwayDial(Scheduler& main, Scheduler& network, Hooks hooks)
    : main_(main), network_(network), hooks_(std::move(hooks)) {}

AwayDial::~AwayDial() {
    // alive_ goes first, so a step already posted to main finds the object gone and does not touch
    // its members.
    alive_.reset();
    cancel();
}

// Stops the race and the first-list timer. A connection already adopted belongs to the session and
// is not cancelled here.
void AwayDial::cancel() {
    if (connector_) connector_->cancel();
    connector_.reset();
    if (firstListDeadline_) main_.cancel(*firstListDeadline_);
    firstListDeadline_.reset();
}

std::string AwayDial::dialingStatus(const std::string& name, DialReason why) const {
    return (why == DialReason::automatic ? "Reconnecting to " : "Connecting to ") + name + " remotely…";
}

// An unknown Mac or a record without a usable fingerprint returns silently. All checks that can
// refuse the dial come before the running one is cancelled, so a refused call leaves that one
// going.
void AwayDial::dialSaved(const std::string& macID, DialReason why) {
    const auto saved = hooks_.savedMacs();
    const auto record = find(saved, macID);
    if (!record) return;
    const auto pin = record->fingerprintData();
    if (!pin) return;
    const std::string name = hooks_.displayName(macID);
    DialFactory factory = hooks_.dialFactory();
    if (!factory) {
        hooks_.setStatus(std::string("This ") + deviceWord + " has no key for " + name + ". Pair it again.");
        return;
    }
    if (connector_) connector_->cancel();
    connector_.reset();
    hooks_.dropUnconnectedConnection();
    hooks_.setHostName(name);
    hooks_.setStatus(dialingStatus(name, why));

    const auto ordered = RemoteDialPolicy::order(allAddresses(*record), int(record->remotePort), record->lastWorked,
                                                 hooks_.localIPv4Networks());
    // Maps a candidate to the fingerprints of other saved records that may answer at its address,
    // besides the pinned one. A candidate without such a successor gets no entry.
    std::map<std::string, std::vector<Bytes>> extra;
    for (const auto& candidate : ordered) {
        std::vector<Bytes> keys;
        for (const auto& successor : RemoteDialPolicy::successors(*record, candidate, saved, false)) {
            if (auto key = successor.fingerprintData()) keys.push_back(std::move(*key));
        }
        if (!keys.empty()) extra[candidate.key()] = std::move(keys);
    }
    // Sessions keep off internet addresses; file-only connections go only over a VPN.
    std::vector<Candidate> candidates;
    for (const auto& candidate : ordered) {
        const bool keep = why == DialReason::files ? RemoteDialPolicy::isVPNAddress(candidate.host)
                                                   : RemoteDialPolicy::kind(candidate.host) != MacAddress::internet;
        if (keep) candidates.push_back(candidate);
    }

    auto connector = RemoteConnector::make(network_, std::move(candidates), why == DialReason::files,
                                           RemoteConnector::Mode::session(*pin), std::move(factory), std::move(extra));
    // The handlers are stored in the connector itself, so holding it strongly in them would form a
    // cycle that keeps it alive.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<RemoteConnector> weakConnector = connector;
    // The callbacks run on the network queue and may outlive this object: they touch only what
    // they hold until they are back on main and find it alive.
    Scheduler* main = &main_;
    connector->onWinner = [this, main, alive, weakConnector, macID, why](RemoteConnector::Winner winner) {
        main->post([this, alive, weakConnector, macID, why, winner = std::move(winner)]() mutable {
            auto connector = weakConnector.lock();
            // A winner that arrives after a cancel or a newer dial has no taker, so its connection
            // is closed here.
            if (!alive.lock() || !connector || connector != connector_) {
                winner.connection->cancel();
                return;
            }
            won(connector, std::move(winner), macID, why);
        });
    };
    connector->onFailed = [this, main, alive, weakConnector, macID, why](RemoteConnector::Failed failed) {
        main->post([this, alive, weakConnector, macID, why, failed] {
            auto connector = weakConnector.lock();
            if (!alive.lock() || !connector || connector != connector_) return;
            // Cleared before dialFailed(), so dialling() already reads false when the hooks run
            // and may want a new dial.
            connector_.reset();
            dialFailed(macID, why, failed.failure, failed.candidate);
        });
    };
    // Stored before start(), so a callback is compared with this connector and not with an empty
    // slot.
    connector_ = connector;
    connector->start();
}

void AwayDial::won(const std::shared_ptr<RemoteConnector>&, RemoteConnector::Winner winner, const std::string& macID,
                   DialReason why) {
    connector_.reset();
    // The list is read again because it may have changed during the race. If the Mac was forgotten
    // meanwhile, the connection is closed without a status.
    const auto saved = hooks_.savedMacs();
    const auto record = find(saved, macID);
    if (!record) {
        winner.connection->cancel();
        return;
    }
    if (record->fingerprintData() == winner.fingerprint) return adoptWinner(std::move(winner), macID, why);

    // A newer record of the same Mac may answer in its place.
    const auto legitimate = RemoteDialPolicy::successors(*record, winner.candidate, saved, false);
    // Looks for the record the answering fingerprint belongs to. The first match decides: if it is
    // not an accepted successor at this address, the loop ends and the dial fails as wrongMac.
    for (const auto& other : saved) {
        if (other.macID == macID || other.fingerprintData() != winner.fingerprint) continue;
        const bool successor = std::any_of(legitimate.begin(), legitimate.end(),
                                           [&](const SavedMac& m) { return m.macID == other.macID; });
        if (!successor) break;
        // The stored list is replaced first, then the rows are recomputed and the pending
        // reconnect moves to the new id, so the later hooks look up the record that remains. The
        // loop runs over a local copy, so other stays valid throughout.
        hooks_.storeSavedMacs(SavedMacs::superseding(macID, other.macID, winner.candidate.key(), saved));
        hooks_.recomputeAndUpdate();
        hooks_.editReconnect(macID, [&](AwayReconnect& reconnect) { reconnect.macID = other.macID; });
        const std::string name = hooks_.displayName(other.macID);
        hooks_.setHostName(name);
        hooks_.setStatus(dialingStatus(name, why));
        return adoptWinner(std::move(winner), other.macID, why);
    }
    winner.connection->cancel();
    dialFailed(macID, why, Failure::wrongMac, winner.candidate);
}

void AwayDial::adoptWinner(RemoteConnector::Winner winner, const std::string& macID, DialReason why) {
    RemoteRoute route;
    if (winner.usedTunnel) {
        route.kind = RemoteRoute::Kind::vpn;
        const auto& c = winner.candidate;
        // Only a real label becomes the VPN's name. A via of "Office" is kept, while "VPN (utun3)"
        // starts with the generic prefix and leaves vpnName unset.
        if (c.kind == MacAddress::vpn && !c.via.empty() && !c.via.starts_with("VPN (")) route.vpnName = c.via;
    } else {
        route.kind = winner.candidate.kind == MacAddress::internet ? RemoteRoute::Kind::internet : RemoteRoute::Kind::address;
    }
    auto connection = winner.connection;
    hooks_.adopt(connection, AwaySession{route, macID, winner.candidate, why});
    if (firstListDeadline_) main_.cancel(*firstListDeadline_);
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<SessionConnection> weakConnection = connection;
    // The timer holds the connection weakly, so waiting does not prolong its life. If it is still
    // current and unconnected after firstListLimit, the session hears of the noWindowList end
    // before the connection is cancelled.
    firstListDeadline_ = main_.after(firstListLimit, [this, alive, weakConnection] {
        if (!alive.lock()) return;
        firstListDeadline_.reset();
        auto connection = weakConnection.lock();
        if (!connection || !hooks_.stillUnconnected(connection)) return;
        hooks_.connectionLost(connection, RemoteDialPolicy::End::of(RemoteDialPolicy::End::Kind::noWindowList));
        connection->cancel();
    });
}

void AwayDial::dialFailed(const std::string& macID, DialReason why, Failure failure,
                          const std::optional<Candidate>& candidate) {
    const std::string name = hooks_.displayName(macID);
    std::optional<std::string> vpnName;
    if (const auto record = find(hooks_.savedMacs(), macID)) {
        for (const auto& address : allAddresses(*record)) {
            // The assignment inside the condition is intended: the first address with a VPN label
            // ends the search, and without one vpnName stays empty.
            if ((vpnName = RemoteCopy::vpnLabel(address))) break;
        }
    }
    const std::string text = RemoteCopy::dialFailure(failure, name, candidate, vpnName, deviceWord);
    switch (why) {
    case DialReason::tap:
    case DialReason::connectRemotely:
    case DialReason::launchArgument: hooks_.setStatus(text); break;
    case DialReason::automatic: {
        // These failures won't pass by waiting, so they turn remote dialling off for this
        // reconnect instead of counting towards a retry.
        const bool barred = failure == Failure::wrongMac || failure == Failure::revoked || failure == Failure::remoteOff;
        const bool pending = hooks_.editReconnect(macID, [&](AwayReconnect& reconnect) {
            if (barred) {
                reconnect.remoteAllowed = false;
                return;
            }
            reconnect.remoteFailures += 1;
            const auto& retry = DiscoveryPolicy::remoteRetry;
            // The failure count picks the delay and stays on the last one. With four delays,
            // failure 1 gives index 0 and failure 6 gives min(6, 4) - 1 = 3.
            const int index = std::min(std::max(reconnect.remoteFailures, 1), int(retry.size())) - 1;
            reconnect.nextRemoteAt = main_.now().count() + retry[std::size_t(index)];
        });
        // With no pending reconnect for this Mac, nothing is shown and the refresh at the end is
        // skipped too.
        if (!pending) return;
        hooks_.setStatus(barred ? text : "Reconnecting to " + name + " remotely…");
        hooks_.reconnectIfListed();
        break;
    }
    case DialReason::files:
        hooks_.setStatus(failure == Failure::notOrrel ? "請更新遠端 Mac 的 Velnor Tovi 以使用獨立傳檔。" : text);
        break;
    case DialReason::afterPairing:
        hooks_.pairingIdle();
        // The pairing itself succeeded, so apart from remoteOff the failure is not shown and the
        // user is told to tap the saved Mac.
        hooks_.setStatus(failure == Failure::remoteOff ? text : name + " is saved. Tap it to connect.");
        break;
    }
    hooks_.refresh();
}

} // namespace tovi
