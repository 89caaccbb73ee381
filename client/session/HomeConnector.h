#pragma once

// Opens the pinned session connection to a Mac at home and watches it until the session is
// confirmed: the greeting first, three main-thread timers (no answer after 10 s, a turn to the
// fallback after 2.5 s, a hand-over to the reconnect after 5 s), and the connection's states.
// Every deferred step is tied to its connection and does nothing once another one is current.

#include <memory>
#include <optional>
#include <string>

#include "connect/DiscoveryPolicy.h"
#include "connect/HomeDialing.h"
#include "connect/SessionConnection.h"
#include "session/SessionRecords.h"

namespace tovi {

class StreamClient;
struct SessionCore;

class HomeConnector {
public:
    struct Dial {
        DialEndpoint endpoint;
        std::string name;
        std::optional<std::string> bonjourName;
        bool peerToPeer = false;
        std::optional<std::string> macID;
        std::optional<DialEndpoint> fallback;
        DiscoveryPolicy::HomeTrust trust;
        std::optional<HomeRow> row;
        // `files`: the connection carries only the file channel ("velnor-files/1").
        std::optional<DialReason> why;
        bool filesOnly() const { return why == DialReason::files; }
    };

    static constexpr double noAnswerSeconds = 10;
    static constexpr double fallbackSeconds = 2.5;
    static constexpr double handOverSeconds = 5;
    static constexpr double waitingCancelSeconds = 5;

    HomeConnector(StreamClient& client, std::weak_ptr<SessionCore> core) : client_(client), core_(std::move(core)) {}

    // Main thread; false only when no TLS parameters could be made (the status says why).
    bool connect(const Dial& dial);

    // The route a connection's interface gives the session.
    static std::optional<DiscoveryPolicy::Method> routeOf(const std::optional<net::NetworkInterface>& interface);

    struct Attempt;
    // A state of the attempt's connection, on the network queue.
    static void onNetwork(const std::shared_ptr<SessionCore>& core, const std::shared_ptr<Attempt>& attempt,
                          net::ConnectionState state, const std::optional<NetworkError>& error);

private:
    void waiting(const std::shared_ptr<Attempt>& attempt, const std::optional<NetworkError>& error);
    void failed(const std::shared_ptr<Attempt>& attempt, const std::optional<NetworkError>& error);

    void armTimers(const std::shared_ptr<Attempt>& attempt);
    void fallbackTurn(const Dial& dial);
    void stateChanged(const std::shared_ptr<Attempt>& attempt, net::ConnectionState state,
                      const std::optional<NetworkError>& error);
    void ready(const std::shared_ptr<Attempt>& attempt, std::optional<Bytes> fingerprint);
    void pinRefused(const std::shared_ptr<Attempt>& attempt);
    // The connection is the link's current one and the session is not connected.
    bool pending(const std::shared_ptr<Attempt>& attempt) const;

    StreamClient& client_;
    std::weak_ptr<SessionCore> core_;
};

} // namespace tovi
