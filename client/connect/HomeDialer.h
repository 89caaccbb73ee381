#pragma once

// Dials same-network targets one after another over the pairing protocol and reports the first
// Mac that answers with a certificate (and passes the pin, when there is one). A target with a
// fallback gets 2.5 s on its first endpoint, then 12 s on the fallback; one without gets 12 s.
//
// Single use. Every step runs on `queue`; start() and cancel() only post there. Exactly one of
// onWinner and onFailed is called, once, on `queue`, unless cancel() came first.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DialFactory.h"
#include "SessionConnection.h"

namespace tovi {

class HomeDialer : public std::enable_shared_from_this<HomeDialer> {
public:
    struct Target {
        DialEndpoint endpoint;
        std::optional<DialEndpoint> fallback;
        bool peerToPeer = false;
        std::optional<std::string> row; // the discovery row it came from
        std::string label;
        bool operator==(const Target&) const = default;
    };
    struct Winner {
        ConnectionRef connection; // open, without state handler
        Target target;
        DialEndpoint endpoint; // the target's endpoint or its fallback
        Bytes fingerprint;
    };
    struct Failed {
        std::vector<std::int32_t> statuses; // TLS statuses of the tries, in order (-9808: another key than the pin)
    };

    static constexpr Seconds firstTry{2.5};
    static constexpr Seconds tryLimit{12};

    static std::shared_ptr<HomeDialer> make(Scheduler& queue, std::vector<Target> targets, std::optional<Bytes> pin,
                                            DialFactory factory);

    std::function<void(Winner)> onWinner;
    std::function<void(Failed)> onFailed;

    void start();
    void cancel();

private:
    HomeDialer(Scheduler& queue, std::vector<Target> targets, std::optional<Bytes> pin, DialFactory factory);
    void dialTarget();
    void dial(const DialEndpoint& endpoint, Seconds limit);
    void ended(const ConnectionRef& connection, std::optional<std::int32_t> status);
    void finish();

    Scheduler& queue_;
    std::vector<Target> targets_;
    std::optional<Bytes> pin_;
    DialFactory factory_;
    std::size_t index_ = 0;
    bool onFallback_ = false;
    bool finished_ = false;
    ConnectionRef current_;
    DialEndpoint currentEndpoint_;
    std::optional<Scheduler::TimerId> timer_;
    std::vector<std::int32_t> statuses_;
};

} // namespace tovi
