#pragma once

// Decides when a live session moves to a better path and asks the mover for it: a direct session
// onto the network, a Wi-Fi session onto a cable and back, an away session home. The three checks
// run after the rows change, when a session is marked connected or first lists its windows, after
// a move ends or hands over, and when the current connection's path changes; a check whose
// condition is only time-bound re-runs itself by one delayed check (at most one of each kind).
// Main thread only; the decisions themselves are PathRules.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/FoundMac.h"
#include "session/PathRules.h"
#include "connect/SessionConnection.h"
#include "session/SessionFeatures.h"
#include "tovi/core/Scheduler.h"
#include "tovi/net/PathMonitor.h"

namespace tovi {

struct SessionCore;

class PathFollower final : public PathFeature, public std::enable_shared_from_this<PathFollower> {
public:
    // `discovery` keeps answering updateDiscovery().
    PathFollower(std::weak_ptr<SessionCore> core, std::shared_ptr<PathFeature> discovery);
    ~PathFollower() override;

    void moveToNetworkIfListed() override;
    void followBestPath() override;
    void moveHomeIfListed() override;
    void updateDiscovery() override { discovery_->updateDiscovery(); }

    // The rows listed now: the sightings are brought up to date.
    void listed(const std::vector<FoundMac>& rows);
    // The device's network path changed. Here a connection reports no path of its own, so the
    // current connection's path is read from it: satisfied while the interface it runs over is up
    // with an address. Every session connection is dialled to a resolved address.
    void pathChanged(const net::Path& path);
    // A connection entered the waiting state, or became ready again; only the current
    // connection of a connected session changes the signals.
    // The current connection's link turned viable or not (the meter reads it with each ping).
    void viabilityChanged(const ConnectionRef& connection, bool viable);
    const std::string& pathSignature() const { return pathSignature_; }
    void connectionWaiting(const ConnectionRef& connection, bool waiting);
    void startMonitor(std::unique_ptr<net::PathMonitor> monitor);
    void stopMonitor();
    // A connection became the session's (its first ready state, or a hand-over): its signals start afresh.
    void connectionBecameCurrent(const ConnectionRef& connection);

    // The current connection is lost: true when a move over another path carries the session on.
    bool rescue(const ConnectionRef& lost);

    // The clearing steps of a session opened, adopted or torn down.
    void cancelMoveCheck();
    void resetPath();
    void cancelHomeMoveCheck();

    const PathRules::Sightings& sightings() const { return sightings_; }
    const PathRules::PathSignals& pathSignals() const { return signals_; }

private:
    using Slot = std::optional<Scheduler::TimerId> PathFollower::*;
    using Check = void (PathFollower::*)();
    void cancel(Slot slot);
    void recheckAt(Slot slot, Check check, double at);
    DiscoveryPolicy::PathInput pathInputNow() const;
    const FoundMac* wifiRow() const;
    bool reconnectNow(DiscoveryPolicy::Method method);

    std::weak_ptr<SessionCore> core_;
    std::shared_ptr<PathFeature> discovery_;
    PathRules::Sightings sightings_;
    PathRules::PathSignals signals_;
    std::string pathSignature_; // the device's path as last reported
    std::optional<Scheduler::TimerId> moveCheck_, pathCheck_, homeMoveCheck_;
    std::unique_ptr<net::PathMonitor> monitor_;
    std::weak_ptr<SessionConnection> signalled_; // the connection the signals describe
    std::optional<std::string> signalledInterface_;
};

} // namespace tovi
