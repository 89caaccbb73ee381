#pragma once

// Moves a live session to another path without dropping it. A move opens a second connection to
// the same Mac beside the current one, greets the host on it before it starts, proves on it within
// 5.0 s that it reaches the same running host (the same launch ID; for a move home also the same
// Mac, by a signed description no older than the away session's), and hands the session over:
// at once (to Wi-Fi, or rescuing a lost session) or behind a fence, where a nonce ping on the old
// connection must come back (or 3.0 s pass) before anything queued reaches the new one.
// All move state lives on the main thread; the move connection's states and its probe run on the
// network queue and hand every decision over, each checked against the move still running.

#include <memory>
#include <optional>
#include <string>

#include "connect/DiscoveryPolicy.h"
#include "connect/FoundMac.h"
#include "connect/HomeDialing.h"
#include "connect/SavedMac.h"
#include "connect/SessionConnection.h"
#include "session/MoveProbe.h"
#include "tovi/session/Viewport.h"

namespace tovi {

class StreamClient;
struct SessionCore;

enum class MoveKind { fromDirect, toCable, toWifi, fromRemote };

class PathMover {
public:
    static constexpr double fallbackSeconds = 2.5;
    static constexpr double deadlineSeconds = 5.0;
    static constexpr double fenceSeconds = 3.0;
    static constexpr double closeSeconds = 0.5;

    struct Move {
        ConnectionRef connection;
        MoveKind kind;
    };
    // Failed moves for one listing of the Mac (uptime of its first sighting).
    struct Failures {
        double listing = 0;
        int count = 0;
    };
    // What the path rules read and the moves write (uptime seconds; issue times since 1970).
    struct Record {
        std::optional<double> lastMoveAttempt, refusedListing, lastMoveUp, lastMoveDown, upListing, refusedCable;
        std::optional<Failures> failedUps, failedHomeMoves;
        std::optional<double> lastHomeMove, homeMoveListing;
        std::optional<std::string> homeMoveName;
        std::optional<Viewport> homeMoveViewport;
        std::optional<DiscoveryPolicy::HomeTrust> homeMoveTrust;
        std::optional<HomeRow> homeMoveRow;
        DiscoveryPolicy::HomeRows homeMoveRows;
        DiscoveryPolicy::HomeMoveInfo homeInfo;
        // The current connection is gone and the running move rescues the session.
        bool sessionDead = false;
        // Since when the Mac is listed on the network (the discovery's sighting of its name).
        std::optional<double> networkListing;
    };

    PathMover(StreamClient& client, std::weak_ptr<SessionCore> core);
    ~PathMover();

    // --- Starting a move (main thread).
    // A direct session onto the network: the row's cable endpoint first when it has one.
    void move(const FoundMac& row);
    // An away session home to `row`, dialled with `trust`.
    void moveHome(const FoundMac& row, std::optional<double> listing, const DiscoveryPolicy::HomeTrust& trust);
    // Onto the cable the row is seen on; `wiredSince` is that listing.
    bool moveToCable(const FoundMac& row, std::optional<double> wiredSince);
    // Off the cable onto Wi-Fi; outgoing messages are held from now on. False when nothing started.
    bool moveToWifi(const FoundMac& row);
    // Every move passes through here; false when no connection could be made for it.
    bool startMove(const DialEndpoint& endpoint, MoveKind kind, std::optional<DialEndpoint> fallback);

    // A running Wi-Fi move is no longer wanted: it is dropped and the hold on the cable session ends.
    void giveUpWifiMove();
    // The running move is dropped and its connection cancelled; nothing is counted.
    void dropMove();

    // --- Clearing (main thread): a session opened, adopted or torn down.
    void abandonMove();
    void resetPath();
    void resetHomeMove();

    // A move home's proof: the description verifies, names the session's Mac, is signed by the
    // saved Mac's pinned key and is issued no earlier than `floor`.
    static bool homeInfoChecks(const std::optional<SignedMacInfo>& macInfo, const std::optional<std::string>& macID,
                               const std::vector<SavedMac>& saved, std::optional<double> floor);

    // An old connection ended: its fence is released. True when it had one.
    bool oldConnectionEnded(const ConnectionRef& connection);

    const std::optional<Move>& moving() const { return moving_; }
    Record& record() { return record_; }
    const Record& record() const { return record_; }

    struct Attempt;
    // A state of a move connection, on the network queue.
    static void onNetwork(const std::shared_ptr<SessionCore>& core, const std::shared_ptr<Attempt>& attempt,
                          net::ConnectionState state, const std::optional<NetworkError>& error);

private:
    void armTimers(const std::shared_ptr<Attempt>& attempt);
    static void probe(const std::shared_ptr<SessionCore>& core, const std::shared_ptr<Attempt>& attempt,
                      MoveProbe::KeptMessages kept, std::optional<MoveProbe::LaunchID> listed);
    bool isMoving(const ConnectionRef& connection) const;
    void moveUnconstrained(const std::shared_ptr<Attempt>& attempt);
    void moveEnded(const ConnectionRef& connection);
    void homeListProbed(const std::shared_ptr<Attempt>& attempt, MoveProbe::KeptMessages kept,
                        MoveProbe::LaunchID host);
    void moveProbed(const std::shared_ptr<Attempt>& attempt, MoveProbe::KeptMessages kept, MoveProbe::LaunchID host,
                    const std::optional<SignedMacInfo>& macInfo);
    void refuseHomeMove(const ConnectionRef& connection, const std::string& why);
    void moveSaidGoodbye(const ConnectionRef& connection, const Goodbye& notice);
    void finishMove(const ConnectionRef& connection, MoveKind kind, MoveProbe::KeptMessages kept);
    void closeSoon(std::vector<ConnectionRef> connections);
    void countFailure(std::optional<Failures>& failures, double listing);

    StreamClient& client_;
    std::weak_ptr<SessionCore> core_;
    std::optional<Move> moving_;
    Record record_;
};

} // namespace tovi
