/*
 * Races connections to a list of candidates and reports one winner or one failure. startNext opens
 * a candidate, stateChanged receives its progress, and each loss goes through endAttempt, which
 * records a classified result and calls startNext again. The race closes through won, finish or
 * cancel, each of which sets finished_ so that later timers and callbacks do nothing. All of this
 * state is touched only on the queue, which is why there are no locks.
 */
#include "RemoteConnector.h"

#include <algorithm>
#include <cerrno>

#include "tovi/identity/RemoteTLS.h"

namespace tovi {

using RemoteDialPolicy::Candidate;
using RemoteDialPolicy::End;
using RemoteDialPolicy::Failure;

// The ended flag goes up before the connection is cancelled, so a state callback caused by that
// cancel is ignored and an attempt is counted once.
struct RemoteConnector::Attempt {
    Candidate candidate;
    ConnectionRef connection;
    bool ended = false;
};

// Ownership has to be shared from the start, because the timers and handlers use weak_from_this.
// The constructor is private, so make_shared cannot reach it.
std::shared_ptr<RemoteConnector> RemoteConnector::make(Scheduler& queue, std::vector<Candidate> candidates,
                                                       bool filesOnly, Mode mode, DialFactory factory,
                                                       std::map<std::string, std::vector<Bytes>> successors) {
    return std::shared_ptr<RemoteConnector>(new RemoteConnector(queue, std::move(candidates), filesOnly, std::move(mode),
                                                                std::move(factory), std::move(successors)));
}

RemoteConnector::RemoteConnector(Scheduler& queue, std::vector<Candidate> candidates, bool filesOnly, Mode mode,
                                 DialFactory factory, std::map<std::string, std::vector<Bytes>> successors)
    : queue_(queue), candidates_(std::move(candidates)), filesOnly_(filesOnly), mode_(std::move(mode)),
      factory_(std::move(factory)), successors_(std::move(successors)) {}

// A POSIX timeout becomes the general timeout kind, the same one outOfTime uses, so both are
// classified alike. A domain outside the switch ends as notOrrel.
End RemoteConnector::end(const NetworkError& error) {
    switch (error.domain) {
    case NetworkError::Domain::posix:
        return error.code == ETIMEDOUT ? End::of(End::Kind::timeout) : End::of(End::Kind::posix, error.code);
    case NetworkError::Domain::dns: return End::of(End::Kind::dns, error.code);
    case NetworkError::Domain::tls: return End::of(End::Kind::tls, error.code);
    }
    return End::of(End::Kind::notOrrel);
}

void RemoteConnector::start() {
    // A weak reference means a posted start does not keep alive a connector its owner has dropped;
    // the race then simply never begins.
    std::weak_ptr<RemoteConnector> weak = weak_from_this();
    queue_.post([weak] {
        auto self = weak.lock();
        if (!self || self->finished_) return;
        if (self->candidates_.empty()) {
            self->finish();
            return;
        }
        // Only non-pairing modes get the overall limit; it is armed before the first dial so that
        // it covers the whole race.
        if (self->mode_.kind != Mode::Kind::pairing) {
            self->wholeItem_ = self->queue_.after(limit, [weak] {
                if (auto connector = weak.lock()) connector->outOfTime();
            });
        }
        self->startNext();
    });
}

void RemoteConnector::cancel() {
    // Holds the connector until its attempts are cancelled, even when the caller lets go of it now.
    queue_.post([self = shared_from_this()] {
        if (self->finished_) return;
        self->finished_ = true;
        self->cancelTimers();
        for (const auto& attempt : self->attempts_) {
            if (attempt->ended) continue;
            attempt->ended = true;
            attempt->connection->cancel();
        }
    });
}

// Also true when no attempt was ever made, for instance when every candidate was rejected before
// dialling, so startNext can still finish.
bool RemoteConnector::allEnded() const {
    return std::all_of(attempts_.begin(), attempts_.end(), [](const auto& attempt) { return attempt->ended; });
}

void RemoteConnector::cancelTimers() {
    if (staggerItem_) queue_.cancel(*staggerItem_);
    if (wholeItem_) queue_.cancel(*wholeItem_);
    staggerItem_.reset();
    wholeItem_.reset();
}

// Entered from start, from the stagger timer and after a lost attempt. The loop passes over
// candidates that cannot be dialled and leaves after opening one connection.
void RemoteConnector::startNext() {
    while (true) {
        if (finished_) return;
        // When a failure brings the next dial forward, the pending stagger must go, or it would
        // open a further candidate too early.
        if (staggerItem_) queue_.cancel(*staggerItem_);
        staggerItem_.reset();
        if (next_ >= candidates_.size()) {
            // With no candidates left, the race ends only once every attempt has; until then the
            // running ones may still win.
            if (allEnded()) finish();
            return;
        }
        Candidate candidate = candidates_[next_++];
        candidate.port = std::clamp(candidate.port, 0, 65535);
        if (candidate.port < 1) {
            // A port that clamps to 0 cannot be dialled. It is recorded as an unanswered candidate
            // so that finish has something to report.
            results_.emplace_back(Failure::noAnswer, candidate);
            continue;
        }
        const bool pairing = mode_.kind == Mode::Kind::pairing;
        DialRequest request;
        request.host = candidate.dialHost();
        request.port = candidate.port;
        // The files protocol takes precedence over the pairing one when both apply.
        request.alpn = std::string(filesOnly_ ? RemoteTLS::filesALPN
                                              : pairing ? RemoteTLS::pairingALPN : RemoteTLS::sessionALPN);
        request.pin = mode_.pin;
        if (!pairing) {
            if (const auto found = successors_.find(candidate.key()); found != successors_.end()) {
                request.extraKeys = found->second;
            }
        }
        auto connection = factory_ ? factory_(request) : nullptr;
        if (!connection) {
            results_.emplace_back(Failure::notOrrel, candidate);
            continue;
        }
        // The attempt is stored before the connection starts, because the handler holds it only
        // weakly. A strong reference there would form a cycle: attempt, connection, handler,
        // attempt.
        auto attempt = std::make_shared<Attempt>(Attempt{candidate, connection, false});
        attempts_.push_back(attempt);
        std::weak_ptr<RemoteConnector> weak = weak_from_this();
        std::weak_ptr<Attempt> weakAttempt = attempt;
        connection->setStateHandler([weak, weakAttempt](net::ConnectionState state, const std::optional<NetworkError>& error) {
            auto self = weak.lock();
            auto attempt = weakAttempt.lock();
            if (self && attempt) self->stateChanged(attempt, state, error);
        });
        connection->start(queue_);
        // Pairing sets no stagger, so its next candidate starts only when this one has ended.
        if (pairing) return;
        staggerItem_ = queue_.after(stagger, [weak] {
            if (auto self = weak.lock()) self->startNext();
        });
        return;
    }
}

void RemoteConnector::stateChanged(const std::shared_ptr<Attempt>& attempt, net::ConnectionState state,
                                   const std::optional<NetworkError>& error) {
    if (attempt->ended) return;
    switch (state) {
    case net::ConnectionState::waiting:
    // Waiting counts as a loss: the connection is dropped instead of being left to recover, and
    // the next candidate starts at once.
    case net::ConnectionState::failed:
        endAttempt(attempt, error ? std::optional(end(*error)) : std::optional(End::of(End::Kind::notOrrel)));
        return;
    case net::ConnectionState::ready:
        if (finished_) {
            attempt->ended = true;
            attempt->connection->cancel();
            return;
        }
        // A completed handshake is not enough for a files connection; the peer must also have
        // agreed to the files protocol.
        if (filesOnly_ && RemoteTLS::negotiatedALPN(attempt->connection->tlsMetadata()) != RemoteTLS::filesALPN) {
            endAttempt(attempt, End::of(End::Kind::notOrrel));
            return;
        }
        won(attempt);
        return;
    case net::ConnectionState::cancelled:
        // A cancellation from outside the race records no failure but still moves on to the next
        // candidate.
        attempt->ended = true;
        attempt->connection->cancel();
        if (!finished_) startNext();
        return;
    default: return;
    }
}

void RemoteConnector::won(const std::shared_ptr<Attempt>& attempt) {
    // Set before the others are cancelled, so nothing that follows can start a new dial.
    finished_ = true;
    attempt->ended = true;
    cancelTimers();
    for (const auto& other : attempts_) {
        if (other->ended) continue;
        other->ended = true;
        other->connection->cancel();
    }
    // The new owner installs its own handler, so this one is removed before the connection is
    // handed over.
    attempt->connection->setStateHandler(nullptr);
    auto fingerprint = RemoteTLS::peerFingerprint(attempt->connection->tlsMetadata());
    if (!fingerprint) {
        if (mode_.kind == Mode::Kind::pairing || !mode_.pin) {
            attempt->connection->cancel();
            // Reported directly, since finish would return at once with finished_ already set.
            if (onFailed) onFailed({Failure::notOrrel, attempt->candidate});
            return;
        }
        fingerprint = mode_.pin;
    }
    if (onWinner) {
        onWinner({attempt->connection, attempt->candidate, *fingerprint, attempt->connection->usedTunnel().value_or(false)});
    }
}

void RemoteConnector::endAttempt(const std::shared_ptr<Attempt>& attempt, std::optional<End> how) {
    attempt->ended = true;
    // Read before the cancel, while the connection still describes the path it used.
    const auto tunnel = attempt->connection->usedTunnel();
    attempt->connection->cancel();
    if (how) {
        // Classification may give nothing, in which case the attempt ends without influencing the
        // reported failure.
        if (const auto failure = RemoteDialPolicy::classify(*how, attempt->candidate, tunnel)) {
            results_.emplace_back(*failure, attempt->candidate);
        }
    }
    if (!finished_) startNext();
}

void RemoteConnector::outOfTime() {
    // The timer has just fired, so its id is dropped and cancelTimers will not try to cancel it.
    wholeItem_.reset();
    if (finished_) return;
    for (const auto& attempt : attempts_) {
        // Attempts that already ended keep their own result; the rest count as timeouts.
        // Candidates not yet dialled add nothing.
        if (attempt->ended) continue;
        attempt->ended = true;
        const auto tunnel = attempt->connection->usedTunnel();
        attempt->connection->cancel();
        if (const auto failure = RemoteDialPolicy::classify(End::of(End::Kind::timeout), attempt->candidate, tunnel)) {
            results_.emplace_back(*failure, attempt->candidate);
        }
    }
    finish();
}

void RemoteConnector::finish() {
    if (finished_) return;
    finished_ = true;
    cancelTimers();
    std::vector<Failure> failures;
    for (const auto& [failure, candidate] : results_) failures.push_back(failure);
    // The failure is chosen first, then the earliest candidate that recorded it. If refused is
    // chosen from noAnswer at A, refused at B and refused at C, B is reported. With no results it
    // is noAnswer at the first candidate, or at none when the list was empty.
    const Failure failure = RemoteDialPolicy::worst(failures).value_or(Failure::noAnswer);
    std::optional<Candidate> candidate;
    for (const auto& [recorded, at] : results_) {
        if (recorded == failure) {
            candidate = at;
            break;
        }
    }
    if (!candidate && !candidates_.empty()) candidate = candidates_.front();
    if (onFailed) onFailed({failure, candidate});
}

} // namespace tovi
