/*
 * Runs a session's move from dialling to verdict. The starting methods note the attempt in the
 * record and meet in startMove, which makes the connection, stores it in moving_ and arms the
 * timers. Connection states arrive on the network queue in onNetwork, whose first ready starts the
 * probe; the probe's answers go to the main thread, where moveProbed either refuses or calls
 * finishMove. A refusal merely cancels the connection, and the cancelled state then brings
 * moveEnded, which clears moving_, counts the failure and lets the path rules choose again. Late
 * callbacks are sorted out by comparing their connection with moving_.
 */
#include "session/PathMover.h"

#include <atomic>

#include "connect/SessionTLS.h"
#include "session/PathFollower.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "session/StreamClientPublish.h"
#include "tovi/core/Base64URL.h"
#include "tovi/core/Log.h"

namespace tovi {

using K = StreamMessageKind;
using State = net::ConnectionState;

// One move connection and what its handlers need; the handlers keep it, it holds the connection weakly.
struct PathMover::Attempt {
    MoveKind kind = MoveKind::fromDirect;
    // Weak because the connection's state handler owns this attempt: a strong reference back would
    // be a cycle that keeps both alive.
    std::weak_ptr<SessionConnection> connection;
    // The second address to dial when the first does not get ready in time. It is the row's own
    // endpoint behind a cable dial, or what wifiDial offers for a move to Wi-Fi.
    std::optional<DialEndpoint> fallback;
    // Set for a move to the cable while the session still lives: such a move gives up at the first
    // waiting state or after 2.5 s. With a dead session it stays false, and the rescue may use the
    // whole 5.0 s.
    bool cableCheck = false;
    std::optional<Bytes> viewportMessage; // a move home's first viewport, sent as soon as it is ready
    // Set at the first ready and not cleared again, so the viewport and the probe go out once. The
    // flag below follows the state up and down. Both are atomic because the network queue writes
    // them, while the main thread reads ready.
    std::atomic<bool> readySeen{false};
    std::atomic<bool> ready{false};        // the latest state is ready
    std::atomic<bool> refusalArmed{true};  // the pin refusal acts once
};

namespace {

void line(const std::string& text) { Log::info(Log::Tag::session, text); }

const char* failureLine(MoveKind kind) {
    switch (kind) {
    case MoveKind::fromRemote: return "remote: the move home's connection failed: ";
    case MoveKind::toCable:
    case MoveKind::toWifi: return "path: the move's connection failed: ";
    case MoveKind::fromDirect: break;
    }
    return "move to the network failed: ";
}

constexpr const char* anotherLaunch = " on the network is another launch of Velnor Tovi, or another Mac";

} // namespace

PathMover::PathMover(StreamClient& client, std::weak_ptr<SessionCore> core) : client_(client), core_(std::move(core)) {}
PathMover::~PathMover() = default;

// A null connection counts as not moving, so callers may pass the result of a failed lock
// directly. Once this returns true, moving_ may be dereferenced.
bool PathMover::isMoving(const ConnectionRef& connection) const {
    return connection && moving_ && moving_->connection == connection;
}

// --- Starting.

void PathMover::move(const FoundMac& row) {
    if (!row.endpoint) return;
    auto core = core_.lock();
    if (!core) return;
    const double now = core->env.main->now().count();
    record_.lastMoveAttempt = now;
    record_.lastMoveUp = now;
    client_.publishStatus("Switching to Wi\u2011Fi\u2026");
    // With a cable endpoint the row's ordinary endpoint becomes the fallback: it is dialled when
    // the cable reports waiting or failure, or is not ready after 2.5 s.
    if (auto cable = HomeDialing::wiredDial(row)) startMove(cable->endpoint, MoveKind::fromDirect, *row.endpoint);
    else startMove(*row.endpoint, MoveKind::fromDirect, std::nullopt);
}

void PathMover::moveHome(const FoundMac& row, std::optional<double> listing, const DiscoveryPolicy::HomeTrust& trust) {
    if (!row.endpoint) return;
    auto core = core_.lock();
    if (!core) return;
    const double now = core->env.main->now().count();
    record_.lastHomeMove = now;
    record_.lastMoveUp = now;
    // Counted before dialling, so a try that cannot even start is counted too.
    ++record_.homeMoveRows.tries[row.id()];
    record_.homeMoveListing = listing;
    record_.homeMoveName = row.name;
    record_.homeMoveTrust = trust;
    record_.homeMoveRow = HomeRow{row.id(), true, {}, false};
    // Freezes the age limit for this move's proof. With latest at 1000, a description issued at
    // 1000 passes and one issued at 999 is refused; with no latest there is no floor, and
    // homeInfoChecks refuses whatever comes.
    record_.homeInfo.floor = record_.homeInfo.latest;
    // The viewport as it is now serves twice: startMove serialises it for the first ready, and
    // finishMove sends it again through the session.
    record_.homeMoveViewport = client_.lastViewport_;
    if (auto cable = HomeDialing::wiredDial(row)) startMove(cable->endpoint, MoveKind::fromRemote, *row.endpoint);
    else startMove(*row.endpoint, MoveKind::fromRemote, std::nullopt);
}

bool PathMover::moveToCable(const FoundMac& row, std::optional<double> wiredSince) {
    auto core = core_.lock();
    auto cable = HomeDialing::wiredDial(row);
    if (!core || !cable) return false;
    record_.lastMoveUp = core->env.main->now().count();
    // Kept for the outcome: moveEnded counts a failure under this listing, and a refusal copies it
    // to refusedCable.
    record_.upListing = wiredSince;
    return startMove(cable->endpoint, MoveKind::toCable, std::nullopt);
}

bool PathMover::moveToWifi(const FoundMac& row) {
    auto core = core_.lock();
    if (!core) return false;
    auto current = core->link.current();
    if (!current) return false;
    auto wifi = HomeDialing::wifiDial(row);
    if (!wifi) return false;
    record_.lastMoveDown = core->env.main->now().count();
    // Taken after the last check that can return early, so no hold is left without a move. From
    // here startMove's failure path, moveEnded or giveUpWifiMove ends it, unless the hand-over
    // completes.
    core->link.hold(current);
    return startMove(wifi->endpoint, MoveKind::toWifi, wifi->fallback);
}

bool PathMover::startMove(const DialEndpoint& endpoint, MoveKind kind, std::optional<DialEndpoint> fallback) {
    auto core = core_.lock();
    if (!core) return false;
    auto attempt = std::make_shared<Attempt>();
    attempt->kind = kind;
    attempt->fallback = fallback;
    // Read from the record at dial time, so a session that dies later does not change the timing
    // of an attempt already running.
    attempt->cableCheck = kind == MoveKind::toCable && !record_.sessionDead;

    std::weak_ptr<Attempt> weakAttempt = attempt;
    auto weakCore = core_;
    std::function<void()> onPinRefused;
    std::optional<DiscoveryPolicy::HomeTrust> trust;
    if (kind == MoveKind::fromRemote) {
        trust = record_.homeMoveTrust;
        // The pin check runs on the connection layer's thread: the refusal only posts onwards.
        onPinRefused = [weakCore, weakAttempt] {
            auto refused = weakAttempt.lock();
            // The exchange lets the first refusal through and drops repeats, so one attempt posts
            // at most one refusal. The attempt is held weakly here because this callback travels
            // inside the connection's own parameters.
            if (!refused || !refused->refusalArmed.exchange(false)) return;
            SessionCore::onMain(weakCore, [refused](StreamClient& client) {
                auto& mover = *client.mover_;
                auto connection = refused->connection.lock();
                // By the time this runs on the main thread the move may have ended or been
                // replaced; a refusal must not then mark the row of a newer move.
                if (!mover.isMoving(connection) || mover.moving_->kind != MoveKind::fromRemote) return;
                mover.refuseHomeMove(connection, mover.record_.homeMoveName.value_or(client.hostName_) +
                                                     " on the network answered with another key (-9808)");
            });
        };
    } else if (client_.session_) {
        // The other kinds stay with the Mac the session already knows and use its home trust.
        // Without a session, trust stays empty and the move does not start.
        trust = client_.session_->home;
    }
    // A move that never begins ends the hold its caller took, or every later message would wait
    // for it until the session ends.
    auto notStarted = [&](const std::string& why) {
        line(failureLine(kind) + why);
        if (auto current = core->link.current())
            if (auto released = core->link.unhold(current)) closeSoon(std::move(released->close));
        return false;
    };
    if (!trust) return notStarted("no trust to dial it with");
    auto parameters = SessionTLS::sessionParameters(*core->env.identity, *trust, false, onPinRefused);
    // The call yields either the parameters or a text saying why there are none; the text goes to
    // the log and ends the start.
    if (auto* problem = std::get_if<std::string>(&parameters)) return notStarted(*problem);
    auto connection = core->env.connections->make(endpoint, std::move(std::get<ConnectionParameters>(parameters)));
    attempt->connection = connection;
    core->sender.sendHello(*connection);
    // From here the connection is the running move. A previous entry is overwritten without being
    // cancelled, which is why moveUnconstrained cancels the replaced connection itself.
    moving_ = Move{connection, kind};
    // Serialised now, on the main thread, because the ready state arrives on the network queue,
    // where the record must not be read.
    if (kind == MoveKind::fromRemote && record_.homeMoveViewport)
        attempt->viewportMessage = StreamMessage{K::viewport, core->env.wallClock(), false,
                                                 Wire::encode(*record_.homeMoveViewport)}
                                       .serialized();
    // The handler stays for the connection's whole life, also once it carries the session.
    connection->setStateHandler([weakCore, attempt](State state, const std::optional<NetworkError>& error) {
        // The core is held weakly so that a connection does not keep its session alive; once the
        // core is gone, further states are ignored.
        if (auto alive = weakCore.lock()) PathMover::onNetwork(alive, attempt, state, error);
    });
    connection->start(*core->env.network);
    armTimers(attempt);
    return true;
}

void PathMover::armTimers(const std::shared_ptr<Attempt>& attempt) {
    // Not checked for null: startMove holds the core while it calls this.
    auto core = core_.lock();
    auto& main = *core->env.main;
    auto weakCore = core_;
    // Wraps a step so that it runs only while the core, its client and the connection still exist.
    // The timers are not cancelled when a move ends, so each step must also check that the move is
    // still its own.
    auto onMover = [weakCore, attempt](auto step) {
        return [weakCore, attempt, step] {
            auto alive = weakCore.lock();
            auto connection = attempt->connection.lock();
            if (!alive || !alive->client || !connection) return;
            step(*alive->client->mover_, connection);
        };
    };
    // A fallback dial arms timers of its own. If the first address stays silent, it is replaced at
    // 2.5 s and the replacement has until 7.5 s after the first dial.
    if (attempt->fallback) {
        main.after(Seconds(fallbackSeconds), onMover([attempt](PathMover& mover, const ConnectionRef&) {
                       mover.moveUnconstrained(attempt);
                   }));
    } else if (attempt->cableCheck) {
        main.after(Seconds(fallbackSeconds), onMover([attempt](PathMover& mover, const ConnectionRef& connection) {
                       if (!mover.isMoving(connection) || attempt->ready) return;
                       // Ended before cancelling: moving_ is then already clear or holds a newer
                       // move, so the cancelled state that follows finds no match and the failure
                       // is counted once.
                       mover.moveEnded(connection);
                       connection->cancel();
                   }));
    }
    // The whole move, probe and hand-over included, finishes within this deadline or not at all.
    main.after(Seconds(deadlineSeconds), onMover([](PathMover& mover, const ConnectionRef& connection) {
                   if (!mover.isMoving(connection)) return;
                   mover.moveEnded(connection);
                   connection->cancel();
               }));
}

// --- The move connection's states (network queue).

void PathMover::onNetwork(const std::shared_ptr<SessionCore>& core, const std::shared_ptr<Attempt>& attempt,
                          State state, const std::optional<NetworkError>& error) {
    auto connection = attempt->connection.lock();
    if (!connection) return;
    std::weak_ptr<SessionCore> weak = core;
    switch (state) {
    case State::waiting:
        attempt->ready = false;
        SessionCore::onMain(weak, [attempt, connection](StreamClient& client) {
            client.follower_->connectionWaiting(connection, true); // once it carries the session
            auto& mover = *client.mover_;
            // A waiting first address is given up at once instead of after the 2.5 s timer.
            // Without a fallback or cable check, waiting is tolerated until the deadline.
            if (attempt->fallback) return mover.moveUnconstrained(attempt);
            // Readiness is read again because the connection may have recovered between the
            // network queue and this step.
            if (attempt->cableCheck && mover.isMoving(connection) && !attempt->ready) {
                mover.moveEnded(connection);
                connection->cancel();
            }
        });
        return;
    case State::failed:
        attempt->ready = false;
        if (error) line(failureLine(attempt->kind) + error->description());
        SessionCore::onMain(weak, [attempt, connection, error](StreamClient& client) {
            auto& mover = *client.mover_;
            // Must come before moveEnded. If the fallback starts, moving_ holds the new connection
            // and moveEnded below does nothing; if it cannot start, moving_ is unchanged and
            // moveEnded counts the failure.
            if (attempt->fallback) mover.moveUnconstrained(attempt);
            client.connectionLost(connection, error, std::nullopt);
            mover.moveEnded(connection);
        });
        connection->cancel();
        return;
    case State::cancelled:
        attempt->ready = false;
        SessionCore::onMain(weak, [connection](StreamClient& client) {
            client.connectionLost(connection, std::nullopt, std::nullopt);
            // This is where refused moves end: the refusing methods only cancel and leave moving_
            // set. After dropMove it finds no match.
            client.mover_->moveEnded(connection);
        });
        return;
    case State::ready:
        attempt->ready = true;
        // A later ready means the connection came back from waiting, so the follower is told and
        // no second probe is started.
        if (attempt->readySeen.exchange(true)) {
            SessionCore::onMain(weak, [connection](StreamClient& c) { c.follower_->connectionWaiting(connection, false); });
            return;
        }
        if (attempt->viewportMessage) connection->send(*attempt->viewportMessage);
        probe(core, attempt, {}, std::nullopt);
        return;
    case State::setup:
    case State::preparing: return;
    }
}

// Runs once for most kinds and twice for a move home. An empty `listed` means the launch ID is
// still to be read; a move home then comes back through homeListProbed with the ID filled in and
// waits for the signed description. The kept messages travel through both rounds so that the
// hand-over can dispatch them in order.
void PathMover::probe(const std::shared_ptr<SessionCore>& core, const std::shared_ptr<Attempt>& attempt,
                      MoveProbe::KeptMessages kept, std::optional<MoveProbe::LaunchID> listed) {
    auto connection = attempt->connection.lock();
    if (!connection) return;
    std::weak_ptr<SessionCore> weak = core;
    std::weak_ptr<SessionConnection> weakConnection = connection;
    MoveProbe::Callbacks callbacks;
    callbacks.listed = [weak, attempt](MoveProbe::KeptMessages kept, MoveProbe::LaunchID host) {
        SessionCore::onMain(weak, [attempt, kept = std::move(kept), host](StreamClient& client) mutable {
            auto& mover = *client.mover_;
            if (attempt->kind == MoveKind::fromRemote) mover.homeListProbed(attempt, std::move(kept), host);
            else mover.moveProbed(attempt, std::move(kept), host, std::nullopt);
        });
    };
    callbacks.described = [weak, attempt, listed](MoveProbe::KeptMessages kept, std::optional<SignedMacInfo> info) {
        // The optional is nested: the outer level says whether the first round is done, the inner
        // one whether the host gave an ID. value_or flattens both to a plain LaunchID.
        SessionCore::onMain(weak, [attempt, kept = std::move(kept), host = listed.value_or(std::nullopt),
                                   info = std::move(info)](StreamClient& client) mutable {
            client.mover_->moveProbed(attempt, std::move(kept), host, info);
        });
    };
    callbacks.saidGoodbye = [weak, weakConnection](Goodbye notice) {
        SessionCore::onMain(weak, [weakConnection, notice = std::move(notice)](StreamClient& client) {
            if (auto connection = weakConnection.lock()) client.mover_->moveSaidGoodbye(connection, notice);
        });
    };
    callbacks.gaveUp = [] {}; // the cancellation ends the move
    MoveProbe::start(connection, std::move(kept), listed.has_value(), std::move(callbacks));
}

// --- Decisions (main thread).

void PathMover::moveUnconstrained(const std::shared_ptr<Attempt>& attempt) {
    auto connection = attempt->connection.lock();
    // Called from the timer, from waiting and from failure. The first call replaces the move, so
    // later ones for the same attempt stop here. A hold taken for Wi-Fi stays in place for the
    // replacement.
    if (!isMoving(connection) || attempt->ready || !attempt->fallback) return;
    // The replacement has timers of its own; this connection's find the move changed.
    startMove(*attempt->fallback, moving_->kind, std::nullopt);
    connection->cancel();
}

void PathMover::countFailure(std::optional<Failures>& failures, double listing) {
    // Counts belong to one listing. With {100, 2} stored, a failure for listing 100 gives {100,
    // 3}, and one for listing 250 starts over at {250, 1}.
    if (failures && failures->listing == listing) ++failures->count;
    else failures = Failures{listing, 1};
}

void PathMover::moveEnded(const ConnectionRef& connection) {
    if (!isMoving(connection)) return;
    const auto kind = moving_->kind;
    // Cleared before anything else, because the path rules called below may start the next move at
    // once.
    moving_.reset();
    auto core = core_.lock();
    if (!core) return;
    auto& path = *core->env.features.path;
    // With the old connection gone there is nothing to fall back to, so the failed rescue ends the
    // session.
    if (record_.sessionDead) {
        core->link.takeCurrent();
        client_.sessionEnded(std::nullopt, std::nullopt);
        return;
    }
    if (client_.state_.connected) client_.publishStatus("Connected to " + client_.hostName_);
    switch (kind) {
    case MoveKind::toCable:
        if (record_.upListing) countFailure(record_.failedUps, *record_.upListing);
        path.followBestPath();
        return;
    case MoveKind::toWifi:
        // The hold ends before the path rules run, so messages flow on the old connection again
        // whether or not another move starts.
        if (auto current = core->link.current())
            if (auto released = core->link.unhold(current)) closeSoon(std::move(released->close));
        path.followBestPath();
        return;
    case MoveKind::fromRemote: {
        // A refused row is already barred by its ID, so it does not also count as a failed move.
        // This must be read before homeMoveRow is reset below.
        const bool refused = record_.homeMoveRow && record_.homeMoveRows.refused.count(record_.homeMoveRow->id) > 0;
        if (record_.homeMoveListing && !refused) countFailure(record_.failedHomeMoves, *record_.homeMoveListing);
        record_.homeMoveViewport.reset();
        record_.homeMoveTrust.reset();
        record_.homeMoveRow.reset();
        record_.homeInfo.floor.reset();
        path.moveHomeIfListed();
        return;
    }
    case MoveKind::fromDirect: path.moveToNetworkIfListed(); return;
    }
}

void PathMover::homeListProbed(const std::shared_ptr<Attempt>& attempt, MoveProbe::KeptMessages kept,
                               MoveProbe::LaunchID host) {
    auto connection = attempt->connection.lock();
    if (!connection) return;
    if (!isMoving(connection) || !attempt->ready) return connection->cancel();
    // A wrong launch is turned away here, before the second round waits for a description.
    if (host != client_.sessionHost_) return refuseHomeMove(connection, client_.hostName_ + anotherLaunch);
    auto core = core_.lock();
    if (!core) return;
    std::weak_ptr<SessionCore> weak = core;
    core->env.network->post([weak, attempt, kept = std::move(kept), host]() mutable {
        if (auto alive = weak.lock()) probe(alive, attempt, std::move(kept), host);
    });
}

void PathMover::moveProbed(const std::shared_ptr<Attempt>& attempt, MoveProbe::KeptMessages kept,
                           MoveProbe::LaunchID host, const std::optional<SignedMacInfo>& macInfo) {
    auto connection = attempt->connection.lock();
    if (!connection) return;
    // The result was posted from the network queue; meanwhile the move may have been replaced or
    // the connection may have left ready. Such a late result closes its own connection and touches
    // nothing else.
    if (!isMoving(connection) || !attempt->ready) return connection->cancel();
    const auto kind = moving_->kind;
    const auto& hostName = client_.hostName_;
    if (kind == MoveKind::fromRemote) {
        if (host != client_.sessionHost_) return refuseHomeMove(connection, hostName + anotherLaunch);
        // Without a session there is no ID, and homeInfoChecks then refuses.
        const auto macID = client_.session_ ? client_.session_->macID : std::nullopt;
        if (!homeInfoChecks(macInfo, macID, client_.savedMacs_, record_.homeInfo.floor))
            return refuseHomeMove(connection, "the home door's kind 18 is not this Mac's, or older than this session's");
        return finishMove(connection, kind, std::move(kept));
    }
    if (host != client_.sessionHost_) {
        if (kind == MoveKind::fromDirect) {
            line("move to the network refused: " + hostName + " on the network is another Mac");
            record_.refusedListing = record_.networkListing;
        } else {
            line("path: move refused: " + hostName + " there is another Mac, or another launch of Velnor Tovi");
            // Only a refused cable is remembered, and only while the session lives; a refusal on
            // Wi-Fi leaves no mark in the record.
            if (kind == MoveKind::toCable && !record_.sessionDead) record_.refusedCable = record_.upListing;
        }
        return connection->cancel();
    }
    finishMove(connection, kind, std::move(kept));
}

bool PathMover::homeInfoChecks(const std::optional<SignedMacInfo>& macInfo, const std::optional<std::string>& macID,
                               const std::vector<SavedMac>& saved, std::optional<double> floor) {
    if (!macInfo) return false;
    const auto verified = macInfo->verified();
    if (!verified || !macID) return false;
    const auto* mac = HomeDialing::savedMac(saved, macID);
    if (!mac) return false;
    const auto pin = Base64URL::decode(mac->fingerprint);
    // The saved fingerprint is text, so it is decoded and must be exactly 32 bytes before it is
    // compared with the key that signed the description.
    if (!pin || pin->size() != 32 || *pin != verified->fingerprint) return false;
    if (verified->info.macID != *macID) return false;
    // Equal times pass; a missing floor fails, so a move home cannot succeed without a time to
    // compare against.
    return floor && verified->info.issuedAt >= *floor;
}

void PathMover::refuseHomeMove(const ConnectionRef& connection, const std::string& why) {
    line("remote: move home refused: " + why);
    // Marked before the cancel, because moveEnded looks the row up in this set to decide whether
    // to count a failure.
    if (record_.homeMoveRow) record_.homeMoveRows.refused.insert(record_.homeMoveRow->id);
    connection->cancel();
}

void PathMover::moveSaidGoodbye(const ConnectionRef& connection, const Goodbye& notice) {
    if (!isMoving(connection)) return;
    const std::string reason = notice.reason.empty() ? "unreadable" : notice.reason;
    const auto& hostName = client_.hostName_;
    // Checked first, so a failed rescue bars no listing. The notice is stored for the session's
    // end, which moveEnded brings when this connection closes.
    if (record_.sessionDead) {
        line("path: the Mac said goodbye (" + reason + ") on the new connection: the session ends with its words");
        client_.goodbye_ = notice;
        return;
    }
    // The probe reads on; the host's close or the deadline ends the move.
    switch (moving_->kind) {
    case MoveKind::toCable:
        line("path: move refused: " + hostName + " on the cable said goodbye (" + reason + ")");
        record_.refusedCable = record_.upListing;
        return;
    case MoveKind::toWifi:
        line("path: move refused: " + hostName + " on Wi\u2011Fi said goodbye (" + reason + ")");
        return;
    case MoveKind::fromRemote:
        line("remote: move home refused: " + record_.homeMoveName.value_or(hostName) + " on the network said goodbye (" +
             reason + ")");
        if (record_.homeMoveRow) record_.homeMoveRows.refused.insert(record_.homeMoveRow->id);
        return;
    case MoveKind::fromDirect:
        line("move to the network refused: " + hostName + " on the network said goodbye (" + reason + ")");
        record_.refusedListing = record_.networkListing;
        return;
    }
}

// --- Clearing.

void PathMover::dropMove() {
    if (!moving_) return;
    auto connection = std::move(moving_->connection);
    // Cleared before the cancel, so the cancelled state does not reach moveEnded's counting. A
    // hold taken for Wi-Fi is not ended here.
    moving_.reset();
    connection->cancel();
}

void PathMover::giveUpWifiMove() {
    if (!moving_ || moving_->kind != MoveKind::toWifi) return;
    dropMove();
    auto core = core_.lock();
    if (!core) return;
    if (auto current = core->link.current())
        if (auto released = core->link.unhold(current)) closeSoon(std::move(released->close));
}

void PathMover::abandonMove() {
    client_.follower_->cancelMoveCheck();
    dropMove();
    auto core = core_.lock();
    if (!core) return;
    // Connections still taking part in a hand-over are cancelled at once, without the delay of
    // closeSoon.
    for (auto& connection : core->link.dropHandOver()) connection->cancel();
}

// Forgets the cable and Wi-Fi history of a session. lastMoveAttempt, refusedListing and
// networkListing survive both this and resetHomeMove.
void PathMover::resetPath() {
    client_.follower_->resetPath();
    record_.sessionDead = false;
    record_.lastMoveUp.reset();
    record_.lastMoveDown.reset();
    record_.upListing.reset();
    record_.refusedCable.reset();
    record_.failedUps.reset();
    client_.resumeSource_.reset();
}

void PathMover::resetHomeMove() {
    client_.follower_->cancelHomeMoveCheck();
    record_.lastHomeMove.reset();
    record_.failedHomeMoves.reset();
    record_.homeMoveListing.reset();
    record_.homeMoveName.reset();
    record_.homeMoveViewport.reset();
    record_.homeMoveTrust.reset();
    record_.homeMoveRow.reset();
    record_.homeMoveRows = {};
    // Drops the newest issue time along with the floor, so the next move home has no floor until a
    // new time is recorded.
    record_.homeInfo = {};
}

} // namespace tovi
