#pragma once

// Every pairing flow of the device and the bookkeeping they share: the published phase, the
// attempt counter that makes late callbacks harmless, the away pairing race, the home dial and
// its proof, the same-network ask with its withdrawal, the ask over a running stream and the
// watch after a pairing. A Mac is recorded only after a valid proof (or a valid acceptance over
// the cable).
//
// Main thread: every entry point and every field. The dialers and exchanges run on the network
// queue, key derivation on the worker queue; results come back to the main thread holding the
// flows weakly. The session object reaches the flows through this class and answers them
// through PairingHost and PairingRecorder.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "DeviceIdentity.h"
#include "FoundMac.h"
#include "HomeDialer.h"
#include "PairingRecorder.h"
#include "PairingExchanger.h"
#include "PairingProblem.h"
#include "RemoteConnector.h"
#include "RemoteDialPolicy.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/pairing/SignedMacInfo.h"
#include "tovi/pairing/PairLink.h"
#include "tovi/session/ParsedAddress.h"

namespace tovi {

// The running session as pairing sees it: where its Mac answers and with which key.
struct PairingTarget {
    HomeDialer::Target target;
    Bytes key;
};

// What a cable check says of a connection that answered an ask.
struct CableAnswer {
    bool cable = false;    // the path runs over a cable straight to the Mac
    bool hardware = false; // that link is USB or Thunderbolt network hardware
};

// The session object's side (main thread). The defaults do nothing.
class PairingHost {
public:
    virtual ~PairingHost() = default;
    // `pairing`, `homeAsk` or `overlayAskLine` changed.
    virtual void pairingChanged() {}
    virtual void setStatus(const std::string& /*line*/) {}
    virtual std::string status() const { return {}; }
    virtual bool connected() const { return false; }
    // The running session's Mac name (empty without one).
    virtual std::string macName() const { return {}; }
    virtual std::optional<PairingTarget> sessionPairingTarget() const { return std::nullopt; }
    // The running session: whether it runs away from home, its Bonjour name, and the last Mac
    // information verified on it with the key it was verified with.
    virtual bool sessionAway() const { return true; }
    virtual std::optional<std::string> sessionBonjourName() const { return std::nullopt; }
    virtual std::optional<SignedMacInfo::Verified> verifiedMacInfo() const { return std::nullopt; }
    // The pin of a saved Mac, when its fingerprint decodes to 32 bytes.
    virtual std::optional<Bytes> savedPin(const std::string& /*macID*/) const { return std::nullopt; }
    // The Mac rows of the connect screen.
    virtual std::vector<FoundMac> rows() const { return {}; }
    // Stop session dials that an ask replaces: the away dial, and a session connection not yet up.
    virtual void stopDialsForAsk() {}
    // After an away pairing: dial the newly saved Mac.
    virtual void dialSaved(const std::string& /*macID*/) {}
    // After a home pairing: open the session at that place, pinned to the Mac's key.
    virtual void connectPinned(const std::string& /*macID*/, const HomeDialer::Target& /*target*/,
                               const Bytes& /*pin*/, const std::string& /*name*/) {}
    // A pairing from the overlay made the running session's Mac a saved one.
    virtual void bindSession(const std::string& /*macID*/, const std::optional<Bytes>& /*pin*/) {}
    // The watch found no session 10 s after a pairing: drop what is still dialling.
    virtual void abandonAfterPairing(bool /*away*/) {}
    // The saved Mac answered with another key than its pin.
    virtual void markNewKey(const std::string& /*macID*/) {}
    // Rows without a macID whose Mac refused the saved key.
    virtual void pinRefused(const std::vector<std::string>& /*rows*/) {}
    // Whether the person accepts pairing over a cable that is not USB or Thunderbolt hardware.
    virtual void confirmCable(const std::string& /*mac*/, std::function<void(bool)> answer) { answer(false); }
};

// A same-network ask in progress.
struct HomeAsk {
    enum class Phase { asking, shown };
    HomeDialer::Target target;
    std::string name;
    bool cableRow = false;
    std::optional<std::string> savedID;
    bool tagNamed = false;
    std::vector<std::string> tried;
    std::optional<std::string> replaces;
    std::int64_t attempt = 0;
    Phase phase = Phase::asking;
    std::optional<Bytes> askedKey;
    std::optional<DialEndpoint> answered;
    bool claimedCable = false;
    bool operator==(const HomeAsk&) const = default;
};

struct PairingEnvironment {
    std::shared_ptr<Scheduler> main;
    std::shared_ptr<Scheduler> network;
    std::shared_ptr<Scheduler> worker; // key derivation: neither the main thread nor the network queue
    std::function<std::variant<RemoteIdentity, DeviceIdentity::IdentityError>()> identity;
    std::function<DialFactory(const RemoteIdentity&)> dials;
    std::function<double()> wallClock; // seconds since 1970
    std::string deviceName;            // one name in every flow
    std::optional<std::string> model;
    std::function<std::vector<RemoteDialPolicy::IPv4Network>()> localIPv4;
    std::function<CableAnswer(const SessionConnection&)> cableCheck; // network queue
};

class PairingFlows : public std::enable_shared_from_this<PairingFlows> {
public:
    static constexpr Seconds watchDelay{10};

    static std::shared_ptr<PairingFlows> make(PairingEnvironment environment, PairingHost& host,
                                              PairingRecorder& recorder);

    // --- Published state.
    const PairingPhase& pairing() const { return pairing_; }
    const std::optional<HomeAsk>& homeAsk() const { return homeAsk_; }
    const std::optional<std::string>& overlayAskLine() const { return overlayAskLine_; }
    std::int64_t pairingAttempt() const { return attempt_; }
    bool scanRetryNeedsTap() const { return pairing_.isFailed() && lastScannedSecret_.has_value(); }

    void cancelPairing();

    // --- Away from home by code or link.
    void pairTyped(const std::string& code, const std::string& address, bool overlay);
    void scanned(const PairLink& link, bool tapped, bool overlay);
    void pair(const PairLink& link, bool overlay, bool scanned);
    void pair(const std::string& digits, const ParsedAddress& address, bool overlay);

    // --- At home.
    void pairHome(const std::string& code);
    void pairLinkAtHome(const PairLink& link, bool overlay, bool scanned);

    // --- The same-network ask.
    void startAsk(HomeAsk ask, bool busyRetried);
    void cancelHomeAsk(bool idleStatus);
    void withdrawAsk(const HomeDialer::Target& target, const Bytes& key);

    // --- Over a running stream.
    void askOverStream(const PairingTarget& target, const std::string& mac, bool busyRetried);
    void endOverlayAsk(bool withdraw);
    void pairOverlayTyped(const std::string& code, const std::string& mac);

    // Pairing goes back to idle and the watch after a pairing is dropped (a session was chosen).
    void pairingIdle();

private:
    struct Away {
        std::vector<RemoteDialPolicy::Candidate> candidates;
        std::optional<Bytes> pin;
        PairingKey key;
        std::string method;
        std::optional<std::string> macName;
        int port = RemoteDialPolicy::defaultPort;
        std::vector<MacAddress> addresses;
        std::optional<MacAddress> typed;
        bool overlay = false;
        std::optional<Bytes> scannedSecret;
        bool busyRetried = false;
    };
    struct Home {
        std::vector<HomeDialer::Target> targets;
        Bytes pin;
        std::string method;
        PairingKey key;
        std::string name;
        bool overlay = false;
        std::optional<PairLink> link;
        std::optional<Bytes> scannedSecret;
        bool busyRetried = false;
    };

    PairingFlows(PairingEnvironment environment, PairingHost& host, PairingRecorder& recorder);

    void setPairing(PairingPhase phase);
    void fail(PairingProblem problem) { setPairing(PairingPhase::failed(std::move(problem))); }
    void setOverlayLine(std::optional<std::string> line);
    std::optional<RemoteIdentity> identity(bool showStatus);
    PairingExchanger::Queues queues() const;
    // Runs `work` on the main thread later, while the flows live.
    template <typename Work>
    void onMain(Work work) {
        env_.main->post([weak = weak_from_this(), work = std::move(work)]() mutable {
            if (const auto self = weak.lock()) work(*self);
        });
    }
    void cancelDial(std::shared_ptr<HomeDialer>& dialer);

    void startPairing(Away away);
    void awayFailed(const Away& away, const RemoteConnector::Failed& failed, const std::string& label);
    void awayAnswered(const Away& away, const RemoteConnector::Winner& winner, const RemoteIdentity& identity,
                      const PairingAnswer& answer, std::int64_t attempt);

    void homeProof(Home home);
    void proved(const Home& home, const HomeDialer::Winner& winner, const RemoteIdentity& identity,
                const PairingAnswer& answer, std::int64_t attempt);

    void asked(const PairingAnswer& answer, const HomeDialer::Winner& winner, bool claimed, bool busyRetried);
    void askFailed(const HomeDialer::Failed& failed);
    void askExchange(const std::shared_ptr<HomeDialer>& dialer, const HomeDialer::Winner& winner,
                     const RemoteIdentity& identity, bool claimed, bool busyRetried, std::int64_t attempt);
    void overlayAsked(const std::shared_ptr<HomeDialer>& dialer, const PairingAnswer& answer,
                      const HomeDialer::Winner& winner, const PairingTarget& started, const std::string& mac,
                      bool busyRetried);

    // Recording (a proven pairing).
    void recordAway(const PairResult& result, const RemoteConnector::Winner& winner, const Away& away);
    void recordHome(const PairResult& result, const HomeDialer::Winner& winner, const Home& home);
    void refresh(SavedMac& mac, const std::optional<SignedMacInfo::Verified>& info) const;
    void startWatch(bool away, const std::string& macID);
    static std::optional<std::string> bonjourName(const HomeDialer::Target& target);
    // A row as a target: its cable first with the row's own endpoint as fallback, when it has one.
    static HomeDialer::Target rowTarget(const FoundMac& row);

    PairingEnvironment env_;
    PairingHost& host_;
    PairingRecorder& recorder_;
    PairingPhase pairing_ = PairingPhase::idle();
    std::int64_t attempt_ = 0;
    std::shared_ptr<RemoteConnector> pairingDial_;
    std::shared_ptr<HomeDialer> homeDialer_;
    std::shared_ptr<HomeDialer> homeWithdrawal_;
    std::optional<Bytes> lastScannedSecret_;
    std::optional<Scheduler::TimerId> afterPairingWatch_;
    std::optional<HomeAsk> homeAsk_;
    std::optional<std::string> overlayAskLine_;
    std::shared_ptr<HomeDialer> overlayAskDialer_;
    std::optional<PairingTarget> overlayAskShown_;
};

} // namespace tovi
