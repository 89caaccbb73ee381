#pragma once

// Dialling a saved Mac away from home: orders its addresses, races them with a RemoteConnector,
// adopts the winner (or a newer record of the same Mac that answered in its place) and words every
// failure. Main-thread object; the connector runs on the network Scheduler and its callbacks hop
// back. The session object reaches it through dialSaved() and dialFailed(), and gives it what it
// needs of itself through Hooks.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DialReason.h"
#include "RemoteConnector.h"
#include "RemoteDialPolicy.h"
#include "RemoteRoute.h"
#include "SavedMac.h"

namespace tovi {

// The session's pending reconnect record, the fields the away dial reads and writes.
struct AwayReconnect {
    std::string macID;
    bool remoteAllowed = true;
    int remoteFailures = 0;
    double nextRemoteAt = 0;
};

// What the session becomes when a winner is adopted.
struct AwaySession {
    RemoteRoute route;
    std::string macID;
    RemoteDialPolicy::Candidate candidate;
    DialReason why = DialReason::tap;
};

class AwayDial {
public:
    // The word for this device in user texts.
    static constexpr const char* deviceWord = "computer";
    static constexpr Seconds firstListLimit{10};

    struct Hooks {
        std::function<std::vector<SavedMac>()> savedMacs;
        std::function<void(std::vector<SavedMac>)> storeSavedMacs; // replaces and stores the list
        std::function<std::string(const std::string& macID)> displayName;
        // The device identity's dial factory, without creating a key; empty without an identity.
        std::function<DialFactory()> dialFactory;
        std::function<std::vector<RemoteDialPolicy::IPv4Network>()> localIPv4Networks;
        std::function<void(const std::string&)> setStatus;
        std::function<void(const std::string&)> setHostName;
        std::function<void()> dropUnconnectedConnection; // the link forgets and cancels a connection not yet connected
        std::function<void(ConnectionRef, AwaySession)> adopt;
        std::function<bool(const ConnectionRef&)> stillUnconnected; // current and not connected
        std::function<void(ConnectionRef, RemoteDialPolicy::End)> connectionLost;
        // Edits the pending reconnect record when it is for `macID`; false when there is none for it.
        std::function<bool(const std::string& macID, const std::function<void(AwayReconnect&)>& edit)> editReconnect;
        std::function<void()> reconnectIfListed;
        std::function<void()> recomputeAndUpdate; // recomputeMacs(), updateDiscovery()
        std::function<void()> refresh;            // the discovery steps in their fixed order
        std::function<void()> pairingIdle;        // cancels the after-pairing watch, pairing becomes idle
    };

    AwayDial(Scheduler& main, Scheduler& network, Hooks hooks);
    ~AwayDial();
    AwayDial(const AwayDial&) = delete;
    AwayDial& operator=(const AwayDial&) = delete;

    void dialSaved(const std::string& macID, DialReason why);
    void dialFailed(const std::string& macID, DialReason why, RemoteDialPolicy::Failure failure,
                    const std::optional<RemoteDialPolicy::Candidate>& candidate);
    void cancel();
    bool dialling() const { return bool(connector_); }

private:
    void won(const std::shared_ptr<RemoteConnector>& connector, RemoteConnector::Winner winner, const std::string& macID,
             DialReason why);
    void adoptWinner(RemoteConnector::Winner winner, const std::string& macID, DialReason why);
    std::string dialingStatus(const std::string& name, DialReason why) const;

    Scheduler& main_;
    Scheduler& network_;
    Hooks hooks_;
    std::shared_ptr<RemoteConnector> connector_;
    std::optional<Scheduler::TimerId> firstListDeadline_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovi
