#pragma once

// The session object's side of the pairing flows, and the one owner of a window's flows: it
// answers PairingHost from the session's own state (the running session's pairing target, its
// trust, binding it to a Mac paired over it), adds newly paired Macs to the session's saved list
// (and to the process's store when one is given), and owns the flows and their key-derivation
// queue. What the session object does not hold (the connect screen's rows, the window's dial of
// a saved Mac, its saved-Mac commands) comes from the window when it gives one. Main thread only.

#include <memory>

#include "connect/PairingFlows.h"

namespace tovi {

class StreamClient;

// What a window adds to its session's pairing.
struct PairingWindow {
    // Rows, the dial of a saved Mac, new keys, refused pins, cable questions and the verified Mac
    // information of the running session; absent: the session's own answers or nothing.
    PairingHost* host = nullptr;
    // Where new pairings are kept besides the session's list; absent: the session's list only.
    PairingRecorder* store = nullptr;
    // Key derivation; absent: a queue of the flows' own.
    std::shared_ptr<Scheduler> worker;
    // The name every pairing request gives; empty: this computer's name.
    std::string deviceName;
    // The pairing dials for an identity; absent: pinned TLS over the connection layer.
    std::function<DialFactory(const RemoteIdentity&)> dials;
    // Whether an answering connection runs over a cable (network queue); absent: never.
    std::function<CableAnswer(const SessionConnection&)> cableCheck;
};

class StreamClientPairing final : public PairingHost, public PairingRecorder {
public:
    StreamClientPairing(StreamClient& client, PairingWindow window);
    ~StreamClientPairing() override;

    PairingFlows& flows() { return *flows_; }

    // PairingHost.
    void pairingChanged() override;
    void setStatus(const std::string& line) override;
    std::string status() const override;
    bool connected() const override;
    std::string macName() const override;
    std::optional<PairingTarget> sessionPairingTarget() const override;
    bool sessionAway() const override;
    std::optional<std::string> sessionBonjourName() const override;
    std::optional<SignedMacInfo::Verified> verifiedMacInfo() const override;
    std::optional<Bytes> savedPin(const std::string& macID) const override;
    std::vector<FoundMac> rows() const override;
    void stopDialsForAsk() override;
    void dialSaved(const std::string& macID) override;
    void abandonAfterPairing(bool away) override;
    void connectPinned(const std::string& macID, const HomeDialer::Target& target, const Bytes& pin,
                       const std::string& name) override;
    void bindSession(const std::string& macID, const std::optional<Bytes>& pin) override;
    void markNewKey(const std::string& macID) override;
    void pinRefused(const std::vector<std::string>& rows) override;
    void confirmCable(const std::string& mac, std::function<void(bool)> answer) override;

    // PairingRecorder.
    void record(const SavedMac& mac, const std::optional<std::string>& replaces) override;
    std::string displayName(const std::string& macID) const override;

private:
    StreamClient& client_;
    PairingWindow window_;
    std::shared_ptr<PairingFlows> flows_;
};

} // namespace tovi
