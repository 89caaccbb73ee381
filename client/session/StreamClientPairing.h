#pragma once

// The session object's side of the pairing flows: it answers PairingHost from the session's own
// state, adds newly paired Macs to the session's saved list (and to the process's store when one
// is given), and owns the flows and their key-derivation queue. Main thread only.

#include <memory>

#include "connect/PairingFlows.h"

namespace tovi {

class StreamClient;

class StreamClientPairing final : public PairingHost, public PairingRecorder {
public:
    // `store` also keeps each new pairing, when given; `dials` makes the pairing dials for an
    // identity (pinned TLS over the connection layer unless given).
    explicit StreamClientPairing(StreamClient& client, PairingRecorder* store = nullptr,
                                 std::function<DialFactory(const RemoteIdentity&)> dials = {});
    ~StreamClientPairing() override;

    PairingFlows& flows() { return *flows_; }

    // PairingHost.
    void pairingChanged() override;
    void setStatus(const std::string& line) override;
    std::string status() const override;
    bool connected() const override;
    std::string macName() const override;
    std::optional<Bytes> savedPin(const std::string& macID) const override;
    void stopDialsForAsk() override;
    void abandonAfterPairing(bool away) override;
    void connectPinned(const std::string& macID, const HomeDialer::Target& target, const Bytes& pin,
                       const std::string& name) override;

    // PairingRecorder.
    void record(const SavedMac& mac, const std::optional<std::string>& replaces) override;
    std::string displayName(const std::string& macID) const override;

private:
    StreamClient& client_;
    PairingRecorder* store_;
    std::shared_ptr<Scheduler> worker_;
    std::shared_ptr<PairingFlows> flows_;
};

} // namespace tovi
