/*
 * Runs repeating timers on the network scheduler for one connection: one closes statistics
 * windows, the other checks viability and liveness and then sends a ping. Both start and stop
 * advance generation_, so a step left from an earlier run does nothing, and between steps the
 * connection is held only weakly. Arriving bytes move lastReceivedAt_ forward, and checkLiveness
 * compares the silence since then with a limit that grows with the round trips measured by the
 * windows.
 */
#include "session/LinkMeter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "tovi/core/StreamMessage.h"

namespace tovi {

LinkMeter::LinkMeter(Scheduler& network, Hooks hooks) : network_(network), hooks_(std::move(hooks)) {}

LinkMeter::~LinkMeter() {
    *alive_ = false;
    if (windowTimer_) network_.cancel(windowTimer_);
    if (pingTimer_) network_.cancel(pingTimer_);
}

Bytes LinkMeter::pingPayload(double media) {
    const auto bits = std::bit_cast<std::uint64_t>(media);
    Bytes payload(8);
    // The first byte takes the top eight bits (shift 56) and the last the lowest (shift 0), so 1.0
    // becomes 3F F0 followed by six zero bytes.
    for (int i = 0; i < 8; ++i) payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    return payload;
}

void LinkMeter::start(const ConnectionRef& connection, bool remote, Mode mode) {
    // A connection that is no longer current is refused before stop, so a measurement already
    // running goes on undisturbed.
    if (!connection || hooks_.current() != connection) return;
    // Must come before connection_ is set, because stop clears it, and before the timers are
    // scheduled, because they capture the new generation.
    stop();
    connection_ = connection;
    const double now = hooks_.media();
    windowOpenedAt_ = now;
    // The silence clock starts now; an older time could make the first ping declare the new
    // connection lost.
    lastReceivedAt_ = now;
    worstRecentRttMs_.reset();
    unviableSince_.reset();
    remote_ = remote;
    // Timers are planned on the scheduler's clock, while silence and windows are measured on the
    // media clock.
    const double at = network_.now().count();
    if (mode == Mode::session)
        schedule(&LinkMeter::windowTimer_, generation_, windowSeconds, at + windowSeconds, &LinkMeter::windowTick);
    schedule(&LinkMeter::pingTimer_, generation_, pingSeconds, at + pingSeconds, &LinkMeter::pingTick);
}

void LinkMeter::stop() {
    // Steps scheduled earlier compare their captured number with this one and give up.
    ++generation_;
    if (windowTimer_) network_.cancel(std::exchange(windowTimer_, 0));
    if (pingTimer_) network_.cancel(std::exchange(pingTimer_, 0));
    connection_.reset();
    clearWindow();
}

void LinkMeter::clearWindow() {
    // The values are taken only to be thrown away, so the next window does not count frames or
    // round trips from before.
    if (hooks_.takeVideo) hooks_.takeVideo();
    if (hooks_.takeRtt) hooks_.takeRtt();
}

// Each timer keeps its own grid (start + n × period), so a late tick does not push the next.
void LinkMeter::schedule(Scheduler::TimerId LinkMeter::*slot, std::uint64_t generation, double period, double due,
                         Tick tick) {
    std::weak_ptr<bool> alive = alive_;
    // For a ping due at 10.25 that runs at 10.30, the next is due at 10.50, a delay of 0.20 s. A
    // due time already past gives a delay of zero.
    const double delay = std::max(0.0, due - network_.now().count());
    this->*slot = network_.after(Seconds(delay), [this, alive, owner = hooks_.owner, slot, generation, period, due, tick] {
        const auto held = owner ? owner() : nullptr;
        if ((owner && !held) || !alive.lock() || generation != generation_) return;
        // This timer has fired, so its id is cleared before the tick, which may itself call stop.
        this->*slot = 0;
        (this->*tick)(generation);
        // A tick that stopped or restarted the meter has changed the generation, and rearming
        // would then bring back the old run.
        if (generation == generation_) schedule(slot, generation, period, due + period, tick);
    });
}

ConnectionRef LinkMeter::measured(std::uint64_t generation) const {
    if (generation != generation_) return nullptr;
    return connection_.lock();
}

void LinkMeter::windowTick(std::uint64_t generation) {
    if (auto connection = measured(generation)) closeWindow(connection);
}

void LinkMeter::pingTick(std::uint64_t generation) {
    if (auto connection = measured(generation)) sendPing(connection);
}

void LinkMeter::closeWindow(const ConnectionRef& connection) {
    if (hooks_.current() != connection) return;
    const double now = hooks_.media();
    const double elapsed = now - windowOpenedAt_;
    windowOpenedAt_ = now;
    auto video = hooks_.takeVideo ? hooks_.takeVideo() : VideoPath::Bookkeeping{};
    auto rtt = hooks_.takeRtt ? hooks_.takeRtt() : std::vector<double>{};
    LinkStats stats;
    // The count is scaled by the real length of the window: 59 frames in 0.98 s give 60.
    stats.fps = elapsed > 0 ? static_cast<std::int64_t>(std::round(static_cast<double>(video.frameCounter) / elapsed))
                            : video.frameCounter;
    // Bytes become megabits per second: 1,250,000 bytes in one second are 10.
    stats.videoMbps = elapsed > 0 ? static_cast<double>(video.videoByteCount) * 8 / (elapsed * 1'000'000) : 0;
    stats.frameAge = MedianMax::of(std::move(video.frameAgeSamples));
    stats.rtt = MedianMax::of(std::move(rtt));
    // A window without round trips keeps the earlier worst value, so the silence limit does not
    // drop just when answers stop coming.
    if (stats.rtt) worstRecentRttMs_ = static_cast<double>(stats.rtt->max);
    if (hooks_.windowClosed) hooks_.windowClosed(connection, stats);
}

void LinkMeter::sendPing(const ConnectionRef& connection) {
    if (hooks_.current() != connection) return;
    // The link's own viability, read with every ping: away from home a link that stays unusable
    // ends the session, and at home the path rules hear of it.
    if (const auto viable = connection->viable()) {
        // Read before viability updates unviableSince_, otherwise a turn could not be noticed.
        const bool was = !unviableSince_;
        viability(*viable);
        if (*viable != was && hooks_.viabilityChanged) hooks_.viabilityChanged(connection, *viable);
    }
    if (!checkLiveness(connection)) return;
    StreamMessage ping{StreamMessageKind::ping, hooks_.wall(), false, pingPayload(hooks_.media())};
    connection->send(ping.serialized());
}

double LinkMeter::silenceLimit() const {
    // Milliseconds become seconds here: a worst round trip of 2000 ms allows 8 s of silence, and
    // up to 1500 ms the minimum of 6 s holds.
    return std::max(minimumSilence, worstRecentRttMs_.value_or(0) * 4 / 1000);
}

bool LinkMeter::checkLiveness(const ConnectionRef& connection) {
    const double now = hooks_.media();
    const double silent = now - lastReceivedAt_;
    const bool tooQuiet = silent > silenceLimit();
    // Only a remote session is ended for an unusable path; at home silence alone decides.
    const bool unusable = remote_ && unviableSince_ && now - *unviableSince_ > unviableSeconds;
    if (!tooQuiet && !unusable) return true;
    const std::string line = tooQuiet ? "connection silent for " + std::to_string(static_cast<long long>(silent)) + " s: lost"
                                      : "connection not viable for 3 s: lost";
    // The connection is reported once: measuring ends with it.
    stop();
    if (hooks_.lost) hooks_.lost(connection, line);
    connection->cancel();
    return false;
}

void LinkMeter::received() { lastReceivedAt_ = hooks_.media(); }

void LinkMeter::viability(bool viable) {
    // Repeated reports of an unusable path keep the first time, so the limit runs from the start
    // of the outage.
    if (viable) unviableSince_.reset();
    else if (!unviableSince_) unviableSince_ = hooks_.media();
}

void LinkMeter::resetLiveness() {
    lastReceivedAt_ = hooks_.media();
    unviableSince_.reset();
}

} // namespace tovi
