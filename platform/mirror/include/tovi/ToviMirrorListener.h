#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tovi/core/Scheduler.h"
#include "tovi/mirror/ToviMirrorInvite.h"
#include "tovi/net/Connection.h"
#include "tovi/net/Listener.h"
#include "tovi/net/NetworkThread.h"

namespace tovi {

// Waits on this device's VPN address for one sharing device: TLS 1.2 with a fresh pre-shared
// key on every start, at most four connections in their handshake, eight seconds for each
// handshake and two minutes for the whole invitation. The first connection whose handshake
// succeeds in time is the sharer; the listener then closes and every other connection is
// cancelled.
//
// Every handler and time-out runs on the queue given to `start`; call `start` and `stop` there
// (the object holds no lock). Each start calls `connected` at most once and `ended` at most once,
// and nothing of an earlier start reaches the callbacks of a later one. The accepted connection
// keeps the listener's state handler: read it with `receive`, and learn of its end from `ended`.
class ToviMirrorListener : public std::enable_shared_from_this<ToviMirrorListener> {
public:
    static constexpr std::size_t maxPending = 4;
    static constexpr Seconds handshakeLimit{8};
    static constexpr Seconds invitationLimit{120};

    // The user texts of `ended`.
    static constexpr std::string_view broadcastEndedText = "廣播已結束";
    static constexpr std::string_view invitationExpiredText = "邀請已逾時";

    using Offer = std::function<void(const ToviMirrorInvite&)>;
    using Connected = std::function<void(std::shared_ptr<net::Connection>)>;
    using Ended = std::function<void(const std::string&)>;

    // Idle: no listener, nothing pending, nothing accepted.
    static std::shared_ptr<ToviMirrorListener> make(std::shared_ptr<net::NetworkThread> thread = nullptr);

    // Stops whatever ran, then listens on `host` at a free port. `offer` gets the invitation each
    // time the listener becomes ready, `connected` the accepted sharer, `ended` the reason when
    // the listener fails (the error's description), the invitation runs out or the sharer goes
    // away. Throws std::system_error with EADDRNOTAVAIL for a host outside the VPN ranges, and
    // then starts nothing.
    void start(const std::string& host, bool supportsAudio, Scheduler& queue, Offer offer, Connected connected,
               Ended ended);

    // Back to idle, calling nothing.
    void stop();

    bool isIdle() const { return !listener_ && pending_.empty() && !accepted_; }
    bool isWaiting() const { return listener_ != nullptr; }
    std::size_t pendingCount() const { return pending_.size(); }
    const std::shared_ptr<net::Connection>& accepted() const { return accepted_; }

private:
    explicit ToviMirrorListener(std::shared_ptr<net::NetworkThread> thread);

    // What one start was given; handlers of that start hold it.
    struct Run {
        std::uint64_t generation = 0;
        Scheduler* queue = nullptr;
        Seconds deadline{0};
        Connected connected;
        Ended ended;
    };

    bool isCurrent(const Run& run) const { return listener_ && generation_ == run.generation; }
    void listenerState(const std::shared_ptr<Run>& run, net::ListenerState state,
                       const std::optional<NetworkError>& error, const ToviMirrorInvite& invite);
    void newConnection(const std::shared_ptr<Run>& run, std::shared_ptr<net::Connection> connection);
    void connectionState(const std::shared_ptr<Run>& run, std::uint64_t id,
                         const std::shared_ptr<net::Connection>& connection, net::ConnectionState state);

    std::shared_ptr<net::NetworkThread> thread_;
    std::shared_ptr<net::Listener> listener_; // present while waiting for a sharer
    std::map<std::uint64_t, std::shared_ptr<net::Connection>> pending_;
    std::shared_ptr<net::Connection> accepted_;
    std::uint64_t generation_ = 0;
    std::uint64_t nextConnection_ = 1;
    Scheduler::TimerId deadlineTimer_ = 0;
    Scheduler* timerQueue_ = nullptr;
};

} // namespace tovi
