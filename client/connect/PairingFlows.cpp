// The shared bookkeeping of the pairing flows and pairing away from home by code or link.
#include "PairingFlows.h"

#include "PairingRules.h"
#include "tovi/pairing/PairingCode.h"
#include "tovi/pairing/PairingExchange.h"
#include "tovi/pairing/PairingProof.h"
#include "tovi/session/AddressParser.h"

namespace tovi {

using Kind = PairingProblem::Kind;

// Host and recorder are kept by reference, so both must outlive the flows.
PairingFlows::PairingFlows(PairingEnvironment environment, PairingHost& host, PairingRecorder& recorder)
    : env_(std::move(environment)), host_(host), recorder_(recorder) {}

// Shared ownership is required: startPairing hands out weak pointers to this object for its
// callbacks.
std::shared_ptr<PairingFlows> PairingFlows::make(PairingEnvironment environment, PairingHost& host,
                                                 PairingRecorder& recorder) {
    return std::shared_ptr<PairingFlows>(new PairingFlows(std::move(environment), host, recorder));
}

void PairingFlows::setPairing(PairingPhase phase) {
    // The host is told only of real changes; setting an equal phase again is silent.
    if (pairing_ == phase) return;
    pairing_ = std::move(phase);
    host_.pairingChanged();
}

void PairingFlows::setOverlayLine(std::optional<std::string> line) {
    if (overlayAskLine_ == line) return;
    overlayAskLine_ = std::move(line);
    host_.pairingChanged();
}

// Used where a missing key is shown, if at all, as a status line; startPairing turns the same
// error into a failed phase instead.
std::optional<RemoteIdentity> PairingFlows::identity(bool showStatus) {
    auto loaded = env_.identity ? env_.identity() : std::variant<RemoteIdentity, DeviceIdentity::IdentityError>{
                                                        DeviceIdentity::IdentityError{"no key store"}};
    if (auto* error = std::get_if<DeviceIdentity::IdentityError>(&loaded)) {
        if (showStatus) host_.setStatus(PairingProblem::of(Kind::noKey, error->description).message());
        return std::nullopt;
    }
    return std::get<RemoteIdentity>(std::move(loaded));
}

PairingExchanger::Queues PairingFlows::queues() const {
    return {*env_.network, *env_.worker, env_.wallClock};
}

// Takes the pointer by reference so that the caller's own member is cleared, not a copy.
void PairingFlows::cancelDial(std::shared_ptr<HomeDialer>& dialer) {
    if (dialer) dialer->cancel();
    dialer.reset();
}

void PairingFlows::cancelPairing() {
    // Raising the number outdates a busy retry still waiting on its timer. Clearing pairingDial_
    // below does the same for dial results already on their way to the main queue.
    ++attempt_;
    if (pairingDial_) pairingDial_->cancel();
    pairingDial_.reset();
    cancelHomeAsk(true);
    if (!pairing_.isIdle()) setPairing(PairingPhase::idle());
}

// Stops the watch that follows a pairing and returns to idle, but leaves a running dial and the
// attempt number alone, unlike cancelPairing.
void PairingFlows::pairingIdle() {
    if (afterPairingWatch_) env_.main->cancel(*afterPairingWatch_);
    afterPairingWatch_.reset();
    if (!pairing_.isIdle()) setPairing(PairingPhase::idle());
}

// ---- away from home ---------------------------------------------------------------------------

void PairingFlows::pairTyped(const std::string& code, const std::string& address, bool overlay) {
    // The address is judged before the code, so when both are wrong the address problem is the one
    // shown.
    const auto parsed = AddressParser::parse(address);
    if (const auto* failure = std::get_if<AddressParser::Failure>(&parsed)) {
        if (*failure == AddressParser::Failure::zone) return fail(PairingProblem::of(Kind::zone));
        if (*failure == AddressParser::Failure::pairingLink) {
            auto link = PairLink::parse(address);
            // A pairing link in the address field is enough by itself: the typed code is not
            // looked at. It is passed as not scanned, so its secret is not remembered.
            if (auto* made = std::get_if<PairLink>(&link)) return pair(*made, overlay, false);
            return fail(PairingProblem::of(Kind::notALink));
        }
        return fail(PairingProblem::of(Kind::address));
    }
    auto checked = PairingCode::check(code);
    if (const auto* problem = std::get_if<PairingCode::Problem>(&checked)) {
        return fail(PairingRules::codeProblem(*problem));
    }
    pair(std::get<std::string>(checked), std::get<ParsedAddress>(parsed), overlay);
}

void PairingFlows::scanned(const PairLink& link, bool tapped, bool overlay) {
    if (pairing_.isWorking() || pairing_.isPaired()) return;
    // After link A fails, seeing A again does nothing, while a tap on A or a scan of link B starts
    // a new try. startPairing is what records the secret.
    if (pairing_.isFailed() && !tapped && lastScannedSecret_ == link.secret) return;
    // With a home ask on show, or a session target under the overlay, the link is used over the
    // home path instead of dialing its addresses.
    if (homeAsk_ && homeAsk_->phase == HomeAsk::Phase::shown) return pairLinkAtHome(link, overlay, true);
    if (overlay && host_.sessionPairingTarget()) return pairLinkAtHome(link, overlay, true);
    pair(link, overlay, true);
}

void PairingFlows::pair(const PairLink& link, bool overlay, bool scanned) {
    Away away;
    std::vector<MacAddress> addresses;
    for (const auto& address : link.addresses) addresses.push_back(RemoteDialPolicy::address(address));
    away.candidates = RemoteDialPolicy::order(addresses, link.port, std::nullopt,
                                              env_.localIPv4 ? env_.localIPv4() : std::vector<RemoteDialPolicy::IPv4Network>{});
    // The link names the Mac's fingerprint, so the dial is pinned from the start. A typed code has
    // no such pin.
    away.pin = link.fingerprint;
    // A link's key comes from its secret alone, so the fingerprint argument is ignored here,
    // unlike the key for a typed code.
    away.key = [secret = link.secret](ByteView) { return std::optional<Bytes>(PairingProof::qrKey(secret)); };
    away.method = std::string(PairRequest::qr);
    away.macName = link.name;
    away.port = link.port;
    away.addresses = std::move(addresses);
    away.overlay = overlay;
    if (scanned) away.scannedSecret = link.secret;
    startPairing(std::move(away));
}

void PairingFlows::pair(const std::string& digits, const ParsedAddress& address, bool overlay) {
    Away away;
    auto typed = RemoteDialPolicy::address(address);
    // A typed port wins; without one the default is used, and the same value goes into the single
    // candidate below.
    away.port = address.port ? int(*address.port) : RemoteDialPolicy::defaultPort;
    away.candidates = {{typed.host, away.port, typed.kind, typed.via}};
    // The code's key also depends on the Mac's fingerprint, which is known only once a connection
    // has been won, so just the digits are captured now.
    away.key = [digits](ByteView mac) { return PairingProof::codeKey(digits, mac); };
    away.method = std::string(PairRequest::code);
    // Moved only after the candidate above has copied its fields.
    away.typed = std::move(typed);
    away.overlay = overlay;
    startPairing(std::move(away));
}

void PairingFlows::startPairing(Away away) {
    // Overwritten on every start, so a typed code or pasted link clears the remembered secret.
    lastScannedSecret_ = away.scannedSecret;
    // A new number for each start makes any retry still waiting from an earlier one stale.
    const auto attempt = ++attempt_;
    auto loaded = env_.identity ? env_.identity() : std::variant<RemoteIdentity, DeviceIdentity::IdentityError>{
                                                        DeviceIdentity::IdentityError{"no key store"}};
    if (auto* error = std::get_if<DeviceIdentity::IdentityError>(&loaded)) {
        return fail(PairingProblem::of(Kind::noKey, error->description));
    }
    const auto identity = std::get<RemoteIdentity>(std::move(loaded));
    if (pairingDial_) pairingDial_->cancel();
    pairingDial_.reset();
    // The name from a link comes first, then the first address, then a general phrase. This uses
    // the unfiltered list, so an address dropped below can still be named in a message.
    const std::string label = away.macName ? *away.macName
                              : !away.candidates.empty() ? away.candidates.front().display()
                                                         : std::string("your Mac");
    setPairing(PairingPhase::working("Pairing with " + label + "\u2026"));

    // Pairing never goes to an internet address.
    std::vector<RemoteDialPolicy::Candidate> candidates;
    for (const auto& candidate : away.candidates) {
        // The kind is worked out again from the host itself instead of taken from the candidate's
        // stored kind.
        if (RemoteDialPolicy::kind(candidate.host) != MacAddress::internet) candidates.push_back(candidate);
    }
    auto connector = RemoteConnector::make(*env_.network, std::move(candidates), false,
                                           RemoteConnector::Mode::pairing(away.pin), env_.dials(identity));
    // Stored before start, because the callbacks compare against this member to see whether their
    // dial is still the current one.
    pairingDial_ = connector;
    std::weak_ptr<PairingFlows> weak = weak_from_this();
    std::weak_ptr<RemoteConnector> weakConnector = connector;
    // The connector owns this callback, so it is captured weakly; a strong pointer would make it
    // hold itself. Away and identity are copied because this function will have returned.
    connector->onWinner = [weak, weakConnector, away, identity, attempt](RemoteConnector::Winner winner) {
        const auto self = weak.lock();
        // A winner nobody waits for any more is closed here, since no exchange will take the
        // connection over.
        if (!self || !weakConnector.lock()) return winner.connection->cancel();
        // The fingerprint is the one the winning connection presented, so the proof is tied to the
        // Mac actually reached, also when there was no pin.
        PairingAsk ask{away.method, self->env_.deviceName, self->env_.model, std::nullopt, away.key,
                       identity.fingerprint(), winner.fingerprint};
        PairingExchanger::run(winner.connection, self->queues(), std::move(ask),
                              [weak, weakConnector, away, identity, attempt, winner](PairingAnswer answer) {
                                  const auto self = weak.lock();
                                  if (!self) return;
                                  self->onMain([weakConnector, away, identity, attempt, winner,
                                                answer = std::move(answer)](PairingFlows& flows) {
                                      const auto connector = weakConnector.lock();
                                      // Runs on the main queue, where pairingDial_ is changed.
                                      // After a cancel or a new start the pointers differ and the
                                      // late answer is dropped.
                                      if (!connector || flows.pairingDial_ != connector) return;
                                      flows.pairingDial_.reset();
                                      flows.awayAnswered(away, winner, identity, answer, attempt);
                                  });
                              });
    };
    connector->onFailed = [weak, weakConnector, away, label](RemoteConnector::Failed failed) {
        const auto self = weak.lock();
        if (!self) return;
        self->onMain([weakConnector, away, label, failed](PairingFlows& flows) {
            const auto connector = weakConnector.lock();
            if (!connector || flows.pairingDial_ != connector) return;
            flows.pairingDial_.reset();
            // The message names the address that failed when the connector reports one, otherwise
            // the label chosen at the start.
            flows.awayFailed(away, failed, failed.candidate ? failed.candidate->display() : label);
        });
    };
    connector->start();
}

// Several failures share one message. When no name is known, a refusal speaks of the Mac at its
// address, for example The Mac at 192.168.1.5.
void PairingFlows::awayFailed(const Away& away, const RemoteConnector::Failed& failed, const std::string& label) {
    using Failure = RemoteDialPolicy::Failure;
    switch (failed.failure) {
    case Failure::wrongMac:
    case Failure::notOrrel: return fail(PairingProblem::of(Kind::notOrrel, label));
    case Failure::revoked:
    case Failure::refused:
        return fail(PairingProblem::of(Kind::notPairing, away.macName.value_or("The Mac at " + label)));
    case Failure::localNetwork: return fail(PairingProblem::of(Kind::localNetwork, label));
    default: return fail(PairingProblem::of(Kind::nothingAnswered, label));
    }
}

void PairingFlows::awayAnswered(const Away& away, const RemoteConnector::Winner& winner, const RemoteIdentity& identity,
                                const PairingAnswer& answer, std::int64_t attempt) {
    const auto where = winner.candidate.display();
    const auto mac = away.macName.value_or("The Mac at " + where);
    if (!answer.result) {
        // A refused certificate means the Mac was reached but is not taking pairings; any other
        // missing answer counts as a failed proof.
        if (answer.tlsRefused) return fail(PairingProblem::of(Kind::notPairing, mac));
        return fail(PairingProblem::of(Kind::proofFailed, where));
    }
    const auto& result = *answer.result;
    if (!result.ok) {
        // busyRetry is told whether this try is already a repeat. The flag is set on a copy that
        // is handed to the next start, as away itself is const.
        if (const auto wait = PairingRules::busyRetry(result, away.busyRetried)) {
            auto again = away;
            again.busyRetried = true;
            // Started as attempt 4, the retry runs only if the number is still 4. A cancel or
            // another start makes it 5, and the timer then does nothing. The phase stays at
            // working during the wait.
            env_.main->after(*wait, [weak = weak_from_this(), attempt, again] {
                const auto self = weak.lock();
                if (self && self->attempt_ == attempt) self->startPairing(again);
            });
            return;
        }
        return fail(PairingRules::problem(result, away.macName.value_or(where)));
    }
    // An ok from the Mac is not enough. Its answer must also check out against the key and both
    // fingerprints, and nothing is recorded before that.
    if (!answer.key || !PairingExchange::accepted(result, *answer.key, winner.fingerprint, identity.fingerprint())) {
        return fail(PairingProblem::of(Kind::proofFailed, where));
    }
    recordAway(result, winner, away);
}

} // namespace tovi
