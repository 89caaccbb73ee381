#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <asio/any_io_executor.hpp>

#include "tovi/ToviMirrorConnection.h"
#include "tovi/ToviMirrorInvite.h"

namespace tovi {

// Waits on this device's VPN address for one sharing device: TLS 1.2 with a fresh pre-shared
// key per start, at most four connections in their handshake, eight seconds for each handshake,
// and two minutes for the whole invitation. The first connection whose handshake succeeds in
// time is the sharer; the listener then closes and every other connection is cancelled.
//
// Everything runs on the queue given to `start`; call `start`, `stop` and the destructor there.
// Each start calls `connected` at most once and `ended` at most once, and nothing of an earlier
// start reaches the callbacks of a later one. Dropping the listener stops it.
class ToviMirrorListener : public std::enable_shared_from_this<ToviMirrorListener> {
public:
    struct Limits {
        std::chrono::milliseconds handshake{8000};
        std::chrono::milliseconds invitation{120000};
        std::size_t maxPending = 4;
    };

    using Offer = std::function<void(const ToviMirrorInvite&)>;
    using Connected = std::function<void(std::shared_ptr<ToviMirrorConnection>)>;
    using Ended = std::function<void(const std::string&)>;

    // The user texts of `ended`.
    static constexpr std::string_view broadcastEndedText = "廣播已結束";
    static constexpr std::string_view invitationExpiredText = "邀請已逾時";

    static std::shared_ptr<ToviMirrorListener> make();
    static std::shared_ptr<ToviMirrorListener> make(Limits limits);
    ~ToviMirrorListener();

    // Stops whatever ran, then listens on `host` (a VPN address) at a free port. `offer` gets the
    // invitation each time the listener is ready, `connected` the accepted sharer, `ended` the
    // reason when the listener fails, the invitation runs out or the sharer goes away. Throws
    // std::system_error: address-not-available for a host outside the VPN ranges (nothing is
    // started), or the error of making the listener.
    void start(const std::string& host, bool supportsAudio, asio::any_io_executor queue, Offer offer,
               Connected connected, Ended ended);

    // Back to idle without calling anything.
    void stop();

    bool isIdle() const { return !run_ && pending_.empty() && !accepted_; }
    bool isWaiting() const { return run_ != nullptr; }
    std::size_t pendingCount() const { return pending_.size(); }
    std::shared_ptr<ToviMirrorConnection> accepted() const { return accepted_; }

    struct Run;

private:
    explicit ToviMirrorListener(Limits limits);
    void acceptNext(const std::shared_ptr<Run>& run);
    void accepted(const std::shared_ptr<Run>& run, asio::ip::tcp::socket socket);
    void handshakeDone(const std::shared_ptr<Run>& run, const std::shared_ptr<ToviMirrorConnection>& connection,
                       bool succeeded);
    void dropPending(std::uint64_t id);

    Limits limits_;
    std::shared_ptr<Run> run_; // present while waiting for a sharer
    std::map<std::uint64_t, std::shared_ptr<ToviMirrorConnection>> pending_;
    std::shared_ptr<ToviMirrorConnection> accepted_;
    std::uint64_t nextConnection_ = 1;
};

} // namespace tovi
