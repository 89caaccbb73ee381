#pragma once

// Measures the session connection and notices when it dies. On the network queue, while a
// connection is measured: a window closes every second (frames per second, video Mbit/s, frame
// age and round trip as median and maximum) and a ping leaves every 0.25 s, each after the
// liveness test. Silence longer than max(6 s, 4 × the worst recent round trip), or an away path
// that stays unusable for 3 s, declares the connection lost. A files-only session gets pings
// and the liveness test but no windows.
//
// Everything here runs on the network queue; the hooks are called there too.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/SessionConnection.h"
#include "session/LinkStats.h"
#include "session/VideoPath.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class LinkMeter {
public:
    static constexpr double windowSeconds = 1.0;
    static constexpr double pingSeconds = 0.25;
    static constexpr double minimumSilence = 6.0;
    static constexpr double unviableSeconds = 3.0;

    struct Hooks {
        std::function<ConnectionRef()> current;          // the link's current connection
        std::function<VideoPath::Bookkeeping()> takeVideo; // the window's frames, bytes and ages
        std::function<std::vector<double>()> takeRtt;     // the window's round trips (ms)
        std::function<void(const ConnectionRef&, const LinkStats&)> windowClosed;
        // The connection was declared lost (the meter cancels it right after).
        std::function<void(const ConnectionRef&, const std::string& line)> lost;
        // The measured connection's link turned viable or not viable.
        std::function<void(const ConnectionRef&, bool viable)> viabilityChanged;
        std::function<double()> media; // monotonic seconds, the clock pings carry
        std::function<double()> wall;  // seconds since 1970, the message stamps
        // Holds the meter's owner while a timer step runs on another thread; empty or null when gone.
        std::function<std::shared_ptr<const void>()> owner = nullptr;
    };
    enum class Mode { session, filesOnly };

    LinkMeter(Scheduler& network, Hooks hooks);
    ~LinkMeter();
    LinkMeter(const LinkMeter&) = delete;
    LinkMeter& operator=(const LinkMeter&) = delete;

    // Starts a fresh window and the timers for `connection`, when it is the current one.
    void start(const ConnectionRef& connection, bool remote, Mode mode = Mode::session);
    // Cancels the timers and empties the window.
    void stop();

    // Bytes arrived on the measured connection.
    void received();
    // The connection's path became usable or unusable.
    void viability(bool viable);
    // Time spent suspended never counts as silence.
    void resetLiveness();

    // The silence after which the connection counts as lost, in seconds.
    double silenceLimit() const;
    std::optional<double> worstRecentRttMs() const { return worstRecentRttMs_; }
    bool measuring() const { return static_cast<bool>(connection_.lock()); }

    // The keep-alive ping's payload: the media clock's bits, big-endian.
    static Bytes pingPayload(double media);

private:
    using Tick = void (LinkMeter::*)(std::uint64_t);
    void schedule(Scheduler::TimerId LinkMeter::*slot, std::uint64_t generation, double period, double due, Tick tick);
    void windowTick(std::uint64_t generation);
    void pingTick(std::uint64_t generation);
    void closeWindow(const ConnectionRef& connection);
    void sendPing(const ConnectionRef& connection);
    bool checkLiveness(const ConnectionRef& connection);
    void clearWindow();
    ConnectionRef measured(std::uint64_t generation) const;

    Scheduler& network_;
    Hooks hooks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t generation_ = 0;
    Scheduler::TimerId windowTimer_ = 0; // 0: none
    Scheduler::TimerId pingTimer_ = 0;
    std::weak_ptr<SessionConnection> connection_;
    double windowOpenedAt_ = 0;
    double lastReceivedAt_ = 0;
    std::optional<double> unviableSince_;
    std::optional<double> worstRecentRttMs_;
    bool remote_ = false;
};

} // namespace tovi
