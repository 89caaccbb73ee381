// What a session teaches the saved record of its Mac: when and how it was last reached, the
// Mac's newer signed description of itself, that the Mac removed this device or holds a new key.
// Each change is a rule applied to the session's list, stored through the window's writer, after
// which the rows follow. And the end of an away session that failed before its first window list.
// All on the main thread.

#include "connect/AwayDial.h"
#include "connect/MacInfoReceipt.h"
#include "connect/SavedMacs.h"
#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/TLSStatus.h"

namespace tovi {

namespace {

// The words kept for the route of the last away session.
std::string routeWords(const RemoteRoute& route) {
    switch (route.kind) {
    case RemoteRoute::Kind::vpn: return route.vpnName.value_or("your VPN");
    case RemoteRoute::Kind::internet: return "the internet";
    case RemoteRoute::Kind::address: break;
    }
    return "by address";
}

std::optional<Bytes> trustKey(const Session& session) {
    if (!session.home) return std::nullopt;
    if (const auto* saved = std::get_if<DiscoveryPolicy::HomeTrust::Saved>(&session.home->value)) return saved->pin;
    if (const auto* open = std::get_if<DiscoveryPolicy::HomeTrust::Open>(&session.home->value)) return open->seen;
    return std::nullopt;
}

RemoteDialPolicy::End awayEnd(const std::optional<NetworkError>& error, std::optional<SessionEnd> end,
                              const std::optional<Goodbye>& goodbye) {
    using End = RemoteDialPolicy::End;
    if (end) {
        switch (*end) {
        case SessionEnd::noWindowList: return End::of(End::Kind::noWindowList);
        case SessionEnd::timeout: return End::of(End::Kind::timeout);
        case SessionEnd::notOrrel: return End::of(End::Kind::notOrrel);
        }
    }
    if (goodbye) return End::goodbye(goodbye->reason);
    if (!error) return End::of(End::Kind::posix, 54); // connection reset
    if (error->domain == NetworkError::Domain::tls) return End::of(End::Kind::tlsAfterReady, error->code);
    return RemoteConnector::end(*error);
}

} // namespace

QString StreamClient::shownMacName() const {
    if (state_.macName.empty()) return {};
    const auto* saved = session_ ? HomeDialing::savedMac(savedMacs_, session_->macID) : nullptr;
    return QString::fromStdString(saved ? HomeDialing::shownName(savedMacs_, *saved) : state_.macName);
}

void StreamClient::changeSavedMacs(const std::optional<std::vector<SavedMac>>& changed) {
    if (!changed) return;
    savedMacs_ = *changed;
    if (savedMacsWriter_) savedMacsWriter_(savedMacs_);
    core_->env.features.path->updateDiscovery();
}

void StreamClient::noteSessionConnected() {
    if (!session_ || !session_->macID || !HomeDialing::savedMac(savedMacs_, session_->macID)) return;
    const auto macID = *session_->macID;
    auto list = savedMacs_;
    for (auto& mac : list) {
        if (mac.macID != macID) continue;
        mac.lastConnectedAt = core_->env.wallClock();
        if (const auto* away = std::get_if<RemoteRoute>(&session_->route.value)) {
            if (session_->candidate) mac.lastWorked = session_->candidate->key();
            mac.lastRoute = routeWords(*away);
        }
        break;
    }
    // At home over TLS: the Mac's door is known to take this device's pin.
    if (session_->route.isHome())
        if (auto marked = SavedMacs::seenOverTLS({macID}, list)) list = std::move(*marked);
    changeSavedMacs(list != savedMacs_ ? std::optional(list) : std::nullopt);
}

void StreamClient::revokeIfKeyMatches(SavedMac saved) {
    // Only the Mac this device pinned may take it back: an away session was pinned to the saved
    // key, a home one to the key it trusted.
    const auto pin = Base64URL::decode(saved.fingerprint);
    if (!pin || pin->size() != 32 || !session_) return;
    if (session_->route.isHome() && trustKey(*session_) != *pin) return;
    changeSavedMacs(SavedMacs::revoking(saved.macID, savedMacs_));
}

void StreamClient::markNewKey(const std::string& macID) { changeSavedMacs(SavedMacs::markingNewKey(macID, savedMacs_)); }

bool StreamClient::awaySessionFailed(const std::optional<NetworkError>& error, std::optional<SessionEnd> end,
                                     const std::optional<Goodbye>& goodbye) {
    if (!session_ || session_->route.isHome() || state_.connected || !session_->macID) return false;
    const auto ended = *session_;
    auto failure = RemoteDialPolicy::Failure::noAnswer;
    if (ended.candidate)
        failure = RemoteDialPolicy::classify(awayEnd(error, end, goodbye), *ended.candidate, std::nullopt)
                      .value_or(RemoteDialPolicy::Failure::noAnswer);
    tearDown(state_.status, false);
    away_->dialFailed(*ended.macID, ended.why.value_or(DialReason::tap), failure, ended.candidate);
    return true;
}

void StreamClient::macInfoReceived(const SignedMacInfo& info, const std::optional<Bytes>& connectionKey) {
    // Only a description signed by the peer this connection pinned counts, and only for a saved
    // record of the same Mac and key.
    const auto checked = MacInfoReceipt::check(info, connectionKey);
    if (!checked.verified) return;
    const auto& verified = *checked.verified;
    const auto applied =
        MacInfoReceipt::apply(verified, session_ ? session_->bonjourName : std::nullopt, savedMacs_);
    if (!applied.saved) return;
    if (session_) {
        session_->macID = verified.info.macID;
        if (!session_->route.isHome()) {
            auto& latest = mover_->record().homeInfo.latest;
            const bool first = !latest;
            latest = std::max(latest.value_or(verified.info.issuedAt), verified.info.issuedAt);
            if (first) follower_->moveHomeIfListed();
        }
    }
    changeSavedMacs(applied.list);
}

} // namespace tovi
