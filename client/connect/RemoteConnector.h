#pragma once

// Dials the ordered candidates of one Mac away from home and reports either the first connection
// whose Mac passed the pin check or the single failure that best explains why none did. Sessions
// and file-only connections race: a new candidate every second, or at once when one fails, under
// 20 seconds for the whole race. Pairing tries one candidate after another with no limit.
//
// Single use. Every step runs on `queue`; start() and cancel() only post there. Exactly one of
// onWinner and onFailed is called, once, on `queue`, unless cancel() came first.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DialFactory.h"
#include "RemoteDialPolicy.h"

namespace tovi {

class RemoteConnector : public std::enable_shared_from_this<RemoteConnector> {
public:
    struct Mode {
        enum class Kind { session, pairing };
        Kind kind = Kind::session;
        std::optional<Bytes> pin; // session: the saved Mac's fingerprint; pairing: optional
        static Mode session(Bytes pin) { return {Kind::session, std::move(pin)}; }
        static Mode pairing(std::optional<Bytes> pin = std::nullopt) { return {Kind::pairing, std::move(pin)}; }
    };

    struct Winner {
        ConnectionRef connection; // open, without state handler
        RemoteDialPolicy::Candidate candidate;
        Bytes fingerprint;
        bool usedTunnel = false;
    };

    struct Failed {
        RemoteDialPolicy::Failure failure;
        std::optional<RemoteDialPolicy::Candidate> candidate;
    };

    static constexpr Seconds stagger{1};
    static constexpr Seconds limit{20};

    // `successors`: candidate key → further fingerprints accepted there (ignored when pairing).
    static std::shared_ptr<RemoteConnector> make(Scheduler& queue, std::vector<RemoteDialPolicy::Candidate> candidates,
                                                 bool filesOnly, Mode mode, DialFactory factory,
                                                 std::map<std::string, std::vector<Bytes>> successors = {});

    std::function<void(Winner)> onWinner;
    std::function<void(Failed)> onFailed;

    void start();
    void cancel();

    static RemoteDialPolicy::End end(const NetworkError& error);

    struct Attempt;

private:
    RemoteConnector(Scheduler& queue, std::vector<RemoteDialPolicy::Candidate> candidates, bool filesOnly, Mode mode,
                    DialFactory factory, std::map<std::string, std::vector<Bytes>> successors);

    void startNext();
    void stateChanged(const std::shared_ptr<Attempt>& attempt, net::ConnectionState state,
                      const std::optional<NetworkError>& error);
    void won(const std::shared_ptr<Attempt>& attempt);
    void endAttempt(const std::shared_ptr<Attempt>& attempt, std::optional<RemoteDialPolicy::End> end);
    void outOfTime();
    void finish();
    void cancelTimers();
    bool allEnded() const;

    Scheduler& queue_;
    std::vector<RemoteDialPolicy::Candidate> candidates_;
    bool filesOnly_;
    Mode mode_;
    DialFactory factory_;
    std::map<std::string, std::vector<Bytes>> successors_;
    std::vector<std::shared_ptr<Attempt>> attempts_;
    std::size_t next_ = 0;
    std::vector<std::pair<RemoteDialPolicy::Failure, RemoteDialPolicy::Candidate>> results_;
    bool finished_ = false;
    std::optional<Scheduler::TimerId> staggerItem_;
    std::optional<Scheduler::TimerId> wholeItem_;
};

} // namespace tovi
