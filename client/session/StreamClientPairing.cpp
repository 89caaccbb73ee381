/*
 * Answers the pairing flows' questions from the running session and carries out what they ask for.
 * The constructor fills the hooks the window left empty and builds the flows with this object as
 * both host and recorder; afterwards control comes back through the overrides. Reads look at the
 * session, its state and its saved list, while anything about rows, cables or new keys goes to the
 * window's host, with an empty or negative answer when there is none. A finished pairing enters
 * the session's list first and the window's store second.
 */
#include "session/StreamClientPairing.h"

#include "connect/AwayDial.h"
#include "connect/CableCheck.h"
#include "connect/PairingRules.h"
#include "connect/SavedMacs.h"
#include "connect/SessionTLS.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "tovi/session/DeviceName.h"

namespace tovi {

StreamClientPairing::StreamClientPairing(StreamClient& client, PairingWindow window)
    : client_(client), window_(std::move(window)) {
    const auto& env = client.core_->env;
    if (!window_.worker) window_.worker = std::make_shared<ThreadScheduler>("tovi.pairing");
    auto dials = window_.dials;
    if (!dials) {
        // The identity arrives by reference, so the factory gets a shared copy of its own and does
        // not depend on that reference once this call has returned.
        dials = [](const RemoteIdentity& identity) { return netDialFactory(std::make_shared<const RemoteIdentity>(identity)); };
    }
    auto cableCheck = window_.cableCheck;
    if (!cableCheck) cableCheck = [](const SessionConnection& connection) { return cableAnswer(connection); };
    // The identity is loaded or created only when the flows call this function, so constructing
    // the object makes no key. Without a key store the call yields an error value instead of
    // dereferencing null.
    PairingEnvironment pairing{env.main,
                               env.network,
                               window_.worker,
                               [identity = env.identity]() -> std::variant<RemoteIdentity, DeviceIdentity::IdentityError> {
                                   if (!identity) return DeviceIdentity::IdentityError{"no key store"};
                                   return identity->loadOrCreate();
                               },
                               std::move(dials),
                               env.wallClock,
                               window_.deviceName.empty() ? DeviceName::thisComputer() : window_.deviceName,
                               std::nullopt,
                               {},
                               std::move(cableCheck)};
    // Comes last because the flows call back into client_ and window_. flows_ is still null until
    // make returns, so pairingChanged, which dereferences it, must not be reached from inside
    // make.
    flows_ = PairingFlows::make(std::move(pairing), *this, *this);
}

StreamClientPairing::~StreamClientPairing() = default;

// Announces on each call without comparing with the last description, unlike publish, which stays
// silent for an equal value.
void StreamClientPairing::pairingChanged() {
    emit client_.published("pairing", QString::fromStdString(flows_->pairing().describe()));
    emit client_.stateChanged();
}

void StreamClientPairing::setStatus(const std::string& line) { client_.publishStatus(line); }
std::string StreamClientPairing::status() const { return client_.state_.status; }
bool StreamClientPairing::connected() const { return client_.state_.connected; }
std::string StreamClientPairing::macName() const { return client_.state_.macName; }

// A connected session at home whose Mac's key is known (the saved pin, or the key an open door
// showed), where its current connection answers.
std::optional<PairingTarget> StreamClientPairing::sessionPairingTarget() const {
    const auto& session = client_.session_;
    if (!client_.state_.connected || !session || !session->route.isHome() || !session->home) return std::nullopt;
    // Key and endpoint are copied out, so the target stays valid if the session ends while a
    // pairing runs. The address the connection really reached is preferred; the one the session
    // was opened with is only the fallback.
    auto key = SessionTLS::pinOf(*session->home);
    const auto connection = client_.core_->link.current();
    if (!key || !connection) return std::nullopt;
    auto endpoint = connection->remoteEndpoint();
    if (!endpoint) endpoint = session->endpoint;
    if (!endpoint) return std::nullopt;
    // A session without a row gives a target without a row id, and connectPinned then passes no
    // row on.
    HomeDialer::Target target{*endpoint, std::nullopt, client_.state_.connectedDirectly,
                              session->row ? std::optional(session->row->id) : std::nullopt, "this session\u2019s Mac"};
    return PairingTarget{std::move(target), std::move(*key)};
}

// Having no session counts as away, so callers need no separate check for null.
bool StreamClientPairing::sessionAway() const { return !client_.session_ || !client_.session_->route.isHome(); }

std::optional<std::string> StreamClientPairing::sessionBonjourName() const {
    return client_.session_ ? client_.session_->bonjourName : std::nullopt;
}

std::optional<SignedMacInfo::Verified> StreamClientPairing::verifiedMacInfo() const {
    return window_.host ? window_.host->verifiedMacInfo() : std::nullopt;
}

std::optional<Bytes> StreamClientPairing::savedPin(const std::string& macID) const {
    const auto* saved = HomeDialing::savedMac(client_.savedMacs_, macID);
    return saved ? saved->fingerprintData() : std::nullopt;
}

std::vector<FoundMac> StreamClientPairing::rows() const { return window_.host ? window_.host->rows() : std::vector<FoundMac>{}; }

// A session connection still dialling gives way to the ask (or to the watch after a pairing).
void StreamClientPairing::stopDialsForAsk() {
    // A late away winner must not take the place of what the ask opens.
    client_.away_->cancel();
    // A connected session stays up, since a pairing can run over it.
    if (client_.state_.connected) return;
    // The link gives up the connection before it is cancelled. The session itself is not torn down
    // here, unlike in abandonAfterPairing.
    if (const auto pending = client_.core_->link.takeCurrent()) pending->cancel();
}

void StreamClientPairing::dialSaved(const std::string& macID) {
    if (window_.host) window_.host->dialSaved(macID);
}

// The flag does not change the outcome. Teardown happens only if a connection was still pending,
// and the present status line is handed back in so that it survives.
void StreamClientPairing::abandonAfterPairing(bool) {
    if (client_.state_.connected) return;
    client_.away_->cancel();
    if (const auto pending = client_.core_->link.takeCurrent()) {
        pending->cancel();
        client_.tearDown(client_.state_.status, false);
    }
}

// The target's fallback wins over its endpoint when both are set, and connect then gets no further
// fallback. The trust is the pin just paired.
void StreamClientPairing::connectPinned(const std::string& macID, const HomeDialer::Target& target, const Bytes& pin,
                                        const std::string& name) {
    std::optional<HomeRow> row;
    if (target.row) row = HomeRow{*target.row, false, {}, false};
    client_.connect(target.fallback.value_or(target.endpoint), name, target.peerToPeer, macID, std::nullopt,
                    DiscoveryPolicy::HomeTrust::saved(pin), row);
}

// The running session's Mac was paired over it: the session now belongs to that saved Mac.
void StreamClientPairing::bindSession(const std::string& macID, const std::optional<Bytes>& pin) {
    auto& session = client_.session_;
    if (!session) return;
    session->macID = macID;
    // Without a pin the session keeps the trust it had; with one, later reads of the session's
    // key, such as sessionPairingTarget, see the new pin.
    if (pin) session->home = DiscoveryPolicy::HomeTrust::saved(*pin);
}

void StreamClientPairing::markNewKey(const std::string& macID) {
    if (window_.host) window_.host->markNewKey(macID);
}

void StreamClientPairing::pinRefused(const std::vector<std::string>& rows) {
    // Kept in the session even when there is no host, because reconnectIfListed skips these rows
    // when it looks for something to dial.
    client_.pinRefusedRows_.insert(rows.begin(), rows.end());
    if (window_.host) window_.host->pinRefused(rows);
}

void StreamClientPairing::confirmCable(const std::string& mac, std::function<void(bool)> answer) {
    if (window_.host) return window_.host->confirmCable(mac, std::move(answer));
    // With nobody to ask, the answer is no, given at once so that the caller is not left waiting.
    answer(false);
}

void StreamClientPairing::record(const SavedMac& mac, const std::optional<std::string>& replaces) {
    // The new Mac is added before the replacement rule runs, so that rule works on a list which
    // already holds both records.
    auto list = SavedMacs::adding(mac, client_.savedMacs_);
    if (replaces) list = SavedMacs::replacingNewKey(*replaces, mac.macID, list);
    client_.setSavedMacs(list);
    if (window_.store) window_.store->record(mac, replaces);
}

// The store's names win when there is a store; otherwise they come from the session's list, and a
// Mac that is not in it is called "Mac".
std::string StreamClientPairing::displayName(const std::string& macID) const {
    if (window_.store) return window_.store->displayName(macID);
    const auto names = SavedMacs::displayNames(client_.savedMacs_);
    const auto found = names.find(macID);
    return found == names.end() ? std::string("Mac") : found->second;
}

} // namespace tovi
