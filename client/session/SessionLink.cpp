/*
 * Routes outgoing messages to the current connection, or into one queue while any fence or hold
 * stands. A fence ends through fenceReturned or release, a hold through unhold or adopt, and all
 * four finish in ended(), which flushes the queue once nothing else stands. Old connections gather
 * in fencedOff_ until then and are handed to the caller to close. dropHandOver instead abandons
 * the whole move and discards the queue.
 */
#include "session/SessionLink.h"

#include <algorithm>

#include "tovi/core/StreamMessage.h"

namespace tovi {
namespace {

bool isInput(const Bytes& message) {
    // The first byte of a serialized message is its kind; the empty check keeps that read in
    // bounds.
    return !message.empty() && message[0] == rawValue(StreamMessageKind::input);
}

} // namespace

SessionLink::SessionLink(std::function<double()> clock) : clock_(std::move(clock)) {}

// Takes no lock itself: callers already hold lock_, and locking a std::mutex twice on one thread
// is undefined.
std::size_t SessionLink::waitingInputs() const {
    return static_cast<std::size_t>(std::count_if(waiting_.begin(), waiting_.end(), isInput));
}

void SessionLink::send(Bytes message) {
    std::lock_guard guard(lock_);
    const bool input = isInput(message);
    if (!fences_.empty() || holding_) {
        waiting_.push_back(std::move(message));
    } else if (current_) {
        current_->send(std::move(message));
    } else {
        // With no connection and nothing standing, the message is dropped and not counted.
        return;
    }
    // Queued inputs count too, as they are meant for the connection that gets the flush.
    if (input) ++inputs_;
}

bool SessionLink::reads(const ConnectionRef& connection) const {
    std::lock_guard guard(lock_);
    if (!connection) return false;
    if (connection == current_) return true;
    // An old connection stays readable while its fence stands, because the echo that ends the
    // fence arrives there.
    return std::any_of(fences_.begin(), fences_.end(), [&](const Fence& f) { return f.old == connection; });
}

bool SessionLink::hold(const ConnectionRef& connection) {
    std::lock_guard guard(lock_);
    if (!connection || connection != current_) return false;
    // A second hold on the same connection keeps the first start time.
    if (!holding_) holding_ = Hold{connection, clock_()};
    return true;
}

std::optional<SessionLink::Released> SessionLink::unhold(const ConnectionRef& connection) {
    std::lock_guard guard(lock_);
    if (!holding_ || holding_->connection != connection) return std::nullopt;
    const auto since = holding_->since;
    holding_.reset();
    return ended(since);
}

std::optional<SessionLink::Released> SessionLink::adopt(const ConnectionRef& connection) {
    std::lock_guard guard(lock_);
    // Set before ended() runs, so the flush goes to the adopted connection. Fences still standing
    // keep the queue closed.
    current_ = connection;
    inputs_ = waitingInputs();
    if (!holding_) return std::nullopt;
    const auto since = holding_->since;
    holding_.reset();
    return ended(since);
}

// Ends the connection's fence without waiting for its echo.
std::optional<SessionLink::Released> SessionLink::release(const ConnectionRef& connection) {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < fences_.size(); ++i)
        if (fences_[i].old == connection) return endFence(i);
    return std::nullopt;
}

std::optional<SessionLink::Released> SessionLink::fenceReturned(ByteView payload, const ConnectionRef& connection) {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < fences_.size(); ++i) {
        const auto& fence = fences_[i];
        // Both the connection and the whole nonce must match, length included; any other payload
        // leaves the fences as they are.
        if (fence.old == connection && std::equal(fence.nonce.begin(), fence.nonce.end(), payload.begin(), payload.end()))
            return endFence(i);
    }
    return std::nullopt;
}

std::vector<ConnectionRef> SessionLink::dropHandOver() {
    std::lock_guard guard(lock_);
    std::vector<ConnectionRef> connections;
    for (const auto& fence : fences_) connections.push_back(fence.old);
    if (holding_) connections.push_back(holding_->connection);
    connections.insert(connections.end(), fencedOff_.begin(), fencedOff_.end());
    // Must run before waiting_ is cleared. With 5 inputs sent and 2 queued, the count goes from 7
    // to 5; min keeps the unsigned value from wrapping below zero.
    inputs_ -= std::min(inputs_, waitingInputs());
    fences_.clear();
    waiting_.clear();
    fencedOff_.clear();
    holding_.reset();
    return connections;
}

void SessionLink::fence(const ConnectionRef& replacement, Bytes nonce, double wallClock) {
    std::lock_guard guard(lock_);
    auto old = current_;
    current_ = replacement;
    // The count restarts for the replacement: 5 sent and 2 queued gives 7 before, 2 after.
    inputs_ = waitingInputs();
    if (!old) return;
    StreamMessage ping{StreamMessageKind::ping, wallClock, false, nonce};
    fences_.push_back(Fence{old, std::move(nonce), clock_()});
    // Written straight to the old connection, behind all that was sent on it before; send() would
    // now queue it.
    old->send(ping.serialized());
}

ConnectionRef SessionLink::current() const {
    std::lock_guard guard(lock_);
    return current_;
}

ConnectionRef SessionLink::setCurrent(ConnectionRef connection) {
    std::lock_guard guard(lock_);
    std::swap(current_, connection);
    inputs_ = waitingInputs();
    return connection;
}

ConnectionRef SessionLink::takeCurrent(const ConnectionRef& expected) {
    std::lock_guard guard(lock_);
    // A null `expected` skips this check and takes whatever is current.
    if (expected && expected != current_) return nullptr;
    auto taken = std::move(current_);
    current_.reset();
    inputs_ = waitingInputs();
    return taken;
}

std::size_t SessionLink::inputs() const {
    std::lock_guard guard(lock_);
    return inputs_;
}

// Called with lock_ held. From here reads() no longer accepts the old connection, unless it is
// also current.
SessionLink::Released SessionLink::endFence(std::size_t index) {
    const auto since = fences_[index].since;
    fencedOff_.push_back(fences_[index].old);
    fences_.erase(fences_.begin() + static_cast<std::ptrdiff_t>(index));
    return ended(since);
}

SessionLink::Released SessionLink::ended(double since) {
    Released result;
    result.seconds = clock_() - since;
    // With two fences, the first to end only reports the queue length; the second flushes and
    // returns both old connections in `close`.
    if (!fences_.empty() || holding_) {
        result.waiting = waiting_.size();
        return result;
    }
    auto queued = std::move(waiting_);
    waiting_.clear();
    for (auto& message : queued)
        if (current_) current_->send(std::move(message));
    // The loop moved out the contents of each message, not the elements, so size() still gives the
    // number queued.
    result.held = queued.size();
    result.clear = true;
    result.close = std::move(fencedOff_);
    fencedOff_.clear();
    return result;
}

} // namespace tovi
