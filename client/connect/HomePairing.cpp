// Pairing flows that prove the secret to a Mac reached at home (or through a running stream's
// endpoint): the home proof itself, a typed code after an ask, a link at home, a code typed in
// the overlay of a running stream.
#include "PairingFlows.h"

#include "HomeDialing.h"
#include "PairingRules.h"
#include "tovi/pairing/PairingCode.h"
#include "tovi/pairing/PairingExchange.h"
#include "tovi/pairing/PairingProof.h"

namespace tovi {
namespace {

using Kind = PairingProblem::Kind;

// Returns a function because the code's key also depends on the `mac` bytes, which are handed in
// only when the key is asked for. The digits are moved into it, so it outlives the caller's
// string.
PairingKey codeKey(std::string digits) {
    return [digits = std::move(digits)](ByteView mac) { return PairingProof::codeKey(digits, mac); };
}

// A link's key comes from the secret alone, so the argument is ignored. The secret is copied
// because the function outlives the link.
PairingKey linkKey(const Bytes& secret) {
    return [secret](ByteView) { return std::optional<Bytes>(PairingProof::qrKey(secret)); };
}

} // namespace

// The row must have an endpoint: it is dereferenced when there is no cable to bind to. With a
// cable, the listed endpoint becomes the fallback, so a dead cable costs 2.5 s before the 12 s
// try.
HomeDialer::Target PairingFlows::rowTarget(const FoundMac& row) {
    HomeDialer::Target target;
    if (const auto wired = HomeDialing::wiredDial(row)) {
        target.endpoint = wired->endpoint;
        target.fallback = row.endpoint;
        target.label = wired->via;
    } else {
        target.endpoint = *row.endpoint;
        target.label = row.name;
    }
    target.peerToPeer = row.route == FoundMac::Route::direct;
    target.row = row.id();
    return target;
}

// Dials the targets, runs the exchange on the winning connection and hands the answer to proved().
// The dialer's callbacks run on the network queue and touch flow state only through onMain.
// Without an identity it returns before cancelling anything, so a dial already running goes on.
void PairingFlows::homeProof(Home home) {
    const auto identity = this->identity(true);
    if (!identity) return;
    lastScannedSecret_ = home.scannedSecret;
    cancelDial(homeDialer_);
    if (pairingDial_) pairingDial_->cancel();
    pairingDial_.reset();
    // Each proof takes a new number. Callbacks and retries of an earlier one compare theirs with
    // attempt_ and drop out.
    const auto attempt = ++attempt_;
    if (homeAsk_) homeAsk_->attempt = attempt;
    setPairing(PairingPhase::working("Pairing with " + home.name + "\u2026"));

    auto dialer = HomeDialer::make(*env_.network, home.targets, home.pin, env_.dials(*identity));
    homeDialer_ = dialer;
    std::weak_ptr<PairingFlows> weak = weak_from_this();
    // The callbacks are stored in the dialer itself, so a strong reference in them would keep it
    // alive for good.
    std::weak_ptr<HomeDialer> weakDialer = dialer;
    dialer->onWinner = [weak, weakDialer, home, identity = *identity, attempt](HomeDialer::Winner winner) {
        const auto self = weak.lock();
        // The winner arrives open and nobody else closes it, so it is cancelled here when the
        // flows or the dialer are gone.
        if (!self || !weakDialer.lock()) return winner.connection->cancel();
        PairingAsk ask{home.method, self->env_.deviceName, self->env_.model, std::nullopt, home.key,
                       identity.fingerprint(), winner.fingerprint};
        PairingExchanger::run(winner.connection, self->queues(), std::move(ask),
                              [weak, weakDialer, home, identity, attempt, winner](PairingAnswer answer) {
                                  const auto self = weak.lock();
                                  if (!self) return;
                                  self->onMain([weakDialer, home, identity, attempt, winner,
                                                answer = std::move(answer)](PairingFlows& flows) {
                                      const auto dialer = weakDialer.lock();
                                      // Checked again on the main side, since a cancel or a newer
                                      // proof may have come between the answer and this call. An
                                      // outdated answer must not record a Mac or show a problem.
                                      if (!dialer || flows.homeDialer_ != dialer || flows.attempt_ != attempt) return;
                                      flows.homeDialer_.reset();
                                      flows.proved(home, winner, identity, answer, attempt);
                                  });
                              });
    };
    dialer->onFailed = [weak, weakDialer, home, attempt](HomeDialer::Failed) {
        const auto self = weak.lock();
        if (!self) return;
        self->onMain([weakDialer, home, attempt](PairingFlows& flows) {
            const auto dialer = weakDialer.lock();
            if (!dialer || flows.homeDialer_ != dialer || flows.attempt_ != attempt) return;
            flows.homeDialer_.reset();
            // Only a link tried on discovered rows sets home.link. When none of those rows
            // answers, the link goes on to pair(); other proofs report that the Mac did not
            // answer.
            if (home.link) return flows.pair(*home.link, home.overlay, home.scannedSecret.has_value());
            flows.fail(PairingProblem::of(home.overlay ? Kind::noAnswerOverStream : Kind::homeNoAnswer, home.name));
        });
    };
    dialer->start();
}

// Judges the exchange in order: no result, a refusal by the Mac, then a claimed success that still
// has to be proven. Only the last path reaches recordHome().
void PairingFlows::proved(const Home& home, const HomeDialer::Winner& winner, const RemoteIdentity& identity,
                          const PairingAnswer& answer, std::int64_t attempt) {
    const auto failed = PairingProblem::of(home.overlay ? Kind::proofFailedOverStream : Kind::homeProofFailed, home.name);
    if (!answer.result) return fail(failed);
    const auto& result = *answer.result;
    if (!result.ok) {
        // busyRetry() is told whether a retry was already spent, and the copy marks it as spent.
        // The second round therefore arrives with busyRetried true.
        if (const auto wait = PairingRules::busyRetry(result, home.busyRetried)) {
            auto again = home;
            again.busyRetried = true;
            // The wait leaves attempt_ unchanged, so any proof started meanwhile makes the retry a
            // no-op.
            env_.main->after(*wait, [weak = weak_from_this(), attempt, again] {
                const auto self = weak.lock();
                if (self && self->attempt_ == attempt) self->homeProof(again);
            });
            return;
        }
        return fail(PairingRules::homeProblem(result, home.name, home.overlay));
    }
    // An `ok` from the Mac is not enough. It must hold for the key used and for both fingerprints,
    // the one seen on this connection and this device's own.
    if (!answer.key || !PairingExchange::accepted(result, *answer.key, winner.fingerprint, identity.fingerprint())) {
        return fail(failed);
    }
    recordHome(result, winner, home);
}

// Does nothing unless the ask is on screen and has both a key and the endpoint that answered. A
// malformed code fails before anything is dialled.
void PairingFlows::pairHome(const std::string& code) {
    if (!homeAsk_ || homeAsk_->phase != HomeAsk::Phase::shown || !homeAsk_->askedKey || !homeAsk_->answered) return;
    auto checked = PairingCode::check(code);
    if (const auto* problem = std::get_if<PairingCode::Problem>(&checked)) {
        return fail(PairingRules::codeProblem(*problem));
    }
    const auto& ask = *homeAsk_;
    Home home;
    // Dials the exact endpoint that answered the ask, without a fallback, and pins the key seen
    // then. The typed code thus goes to the same Mac that was asked.
    home.targets = {{*ask.answered, std::nullopt, ask.target.peerToPeer, ask.target.row, ask.name}};
    home.pin = *ask.askedKey;
    home.method = std::string(PairRequest::code);
    home.key = codeKey(std::get<std::string>(checked));
    home.name = ask.name;
    homeProof(std::move(home));
}

// Tries the places where the link's Mac may be, nearest knowledge first: the shown ask, the
// running stream's Mac, then discovered rows. With none of them it goes to pair().
void PairingFlows::pairLinkAtHome(const PairLink& link, bool overlay, bool scanned) {
    Home home;
    home.method = std::string(PairRequest::qr);
    home.key = linkKey(link.secret);
    if (scanned) home.scannedSecret = link.secret;
    // The ask is reused only when its key equals the link's fingerprint; an ask to another Mac
    // must not receive this link's proof.
    if (homeAsk_ && homeAsk_->phase == HomeAsk::Phase::shown && homeAsk_->askedKey == link.fingerprint &&
        homeAsk_->answered) {
        const auto& ask = *homeAsk_;
        home.targets = {{*ask.answered, std::nullopt, ask.target.peerToPeer, ask.target.row, ask.name}};
        home.pin = *ask.askedKey;
        home.name = ask.name;
        return homeProof(std::move(home));
    }
    if (overlay) {
        // A stream from a Mac with another key is passed over, and the search goes on with the
        // rows.
        if (const auto target = host_.sessionPairingTarget(); target && target->key == link.fingerprint) {
            home.targets = {target->target};
            home.pin = target->key;
            home.name = host_.macName().empty() ? link.name : host_.macName();
            home.overlay = true;
            return homeProof(std::move(home));
        }
    }
    std::optional<Bytes> askedKey;
    std::optional<std::string> askedRow;
    // Here the ask need not be on screen: its key and row only help linkRows() choose.
    if (homeAsk_ && homeAsk_->askedKey) {
        askedKey = homeAsk_->askedKey;
        askedRow = homeAsk_->target.row;
    }
    const auto rows = host_.rows();
    std::vector<DiscoveryPolicy::DoorRow> doors;
    for (const auto& row : rows) {
        // Remote rows are left out because this is the same-network path.
        if (row.route != FoundMac::Route::remote) doors.push_back({row.id(), row.door});
    }
    // No answer from linkRows() is treated like an empty choice and ends in pair() below.
    const auto chosen = DiscoveryPolicy::linkRows(link.fingerprint, askedKey, askedRow, doors).value_or(std::vector<std::string>{});
    for (const auto& id : chosen) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const FoundMac& r) { return r.id() == id; });
        // Rows without an endpoint are dropped here, which keeps rowTarget()'s precondition.
        if (row != rows.end() && row->endpoint) home.targets.push_back(rowTarget(*row));
    }
    if (home.targets.empty()) return pair(link, overlay, scanned);
    // The rows are only candidates; the pin makes the dialer pass over a Mac that answers with
    // another key.
    home.pin = link.fingerprint;
    home.name = link.name;
    home.overlay = overlay;
    home.link = link;
    homeProof(std::move(home));
}

// With a session target the code is proven to that Mac under its pinned key. Without one it needs
// verified Mac info, a live connection and an acceptable address, or it fails as not pairing.
void PairingFlows::pairOverlayTyped(const std::string& code, const std::string& mac) {
    const auto target = host_.sessionPairingTarget();
    if (!target) {
        // Away from the stream's Mac: only addresses the Mac signed for this session are dialled,
        // never addresses an unverified peer or a stale record named.
        if (const auto info = host_.verifiedMacInfo(); info && host_.connected()) {
            const auto address = RemoteDialPolicy::overlayAddress(
                info->info.addresses, int(info->info.remotePort),
                env_.localIPv4 ? env_.localIPv4() : std::vector<RemoteDialPolicy::IPv4Network>{});
            // The raw code is passed on; the check below covers only the proof to the session
            // target.
            if (address) return pairTyped(code, *address, true);
        }
        return fail(PairingProblem::of(Kind::notPairing, mac));
    }
    auto checked = PairingCode::check(code);
    if (const auto* problem = std::get_if<PairingCode::Problem>(&checked)) {
        return fail(PairingRules::codeProblem(*problem));
    }
    Home home;
    home.targets = {target->target};
    home.pin = target->key;
    home.method = std::string(PairRequest::code);
    home.key = codeKey(std::get<std::string>(checked));
    home.name = mac;
    home.overlay = true;
    homeProof(std::move(home));
}

} // namespace tovi
