// Recording a Mac whose pairing was proven, and the watch that tidies up when no session follows.
#include "PairingFlows.h"

#include "MacInfoReceipt.h"
#include "SavedMacs.h"
#include "tovi/core/Base64URL.h"
#include "tovi/session/SafeText.h"

namespace tovi {
namespace {

// Loopback and link-local addresses name no place another network can reach.
std::vector<MacAddress> filtered(const std::vector<MacAddress>& addresses) {
    return SavedMacs::filtered(addresses, false);
}

// A present first name wins outright: the second is not tried even when the first one's label
// comes back empty, and the result is then "Mac".
std::string savedName(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    auto label = SafeText::label(first ? *first : second.value_or("Mac"), SafeText::labelLimit);
    return label.empty() ? std::string("Mac") : label;
}

} // namespace

// Rows of a Bonjour service are named after it; a target dialled from such a row carries the name.
std::optional<std::string> PairingFlows::bonjourName(const HomeDialer::Target& target) {
    if (!target.row) return std::nullopt;
    for (const std::string prefix : {"network:", "direct:"}) {
        // Needs at least one character after the prefix: "network:Studio" gives "Studio", while a
        // bare "network:" gives no name instead of an empty one.
        if (target.row->starts_with(prefix) && target.row->size() > prefix.size()) return target.row->substr(prefix.size());
    }
    return std::nullopt;
}

// Runs the verified information over a list holding just this record and copies the outcome back.
// The copy replaces the whole record, so callers fill in its identity first. Without information,
// or without exactly one resulting record, the record stays as it was.
void PairingFlows::refresh(SavedMac& mac, const std::optional<SignedMacInfo::Verified>& verified) const {
    if (!verified) return;
    // The same field rules as a description received during a session.
    const std::vector<SavedMac> one{mac};
    const auto applied = MacInfoReceipt::apply(*verified, std::nullopt, one);
    if (applied.list && applied.list->size() == 1) mac = applied.list->front();
}

// The result must carry a macID and a recognition key, since both are dereferenced unchecked.
void PairingFlows::recordAway(const PairResult& result, const RemoteConnector::Winner& winner, const Away& away) {
    SavedMac mac;
    mac.macID = *result.macID;
    mac.fingerprint = Base64URL::encode(winner.fingerprint);
    mac.name = savedName(result.name, away.macName);
    mac.recognitionKey = *result.recognitionKey;
    mac.remotePort = away.port;
    mac.addresses = filtered(away.addresses);
    if (away.typed) mac.typedAddresses = filtered({*away.typed});
    mac.lastWorked = winner.candidate.key();
    mac.pairedAt = env_.wallClock ? env_.wallClock() : 0;
    mac.method = away.method;
    bool bound = false;
    // A running session is tied to this pairing if it is not away and its verified information
    // matches both the key that answered and the macID. Otherwise the Mac is still saved, but the
    // session is left alone.
    if (away.overlay && host_.connected() && !host_.sessionAway()) {
        const auto info = host_.verifiedMacInfo();
        if (info && info->fingerprint == winner.fingerprint && info->info.macID == mac.macID) {
            mac.bonjourName = host_.sessionBonjourName();
            refresh(mac, info);
            bound = true;
        }
    }
    // Record before asking for the display name, which comes from the list and may be a nickname
    // kept from an earlier record.
    recorder_.record(mac, std::nullopt);
    setPairing(PairingPhase::paired(recorder_.displayName(mac.macID)));
    if (away.overlay) {
        if (bound) host_.bindSession(mac.macID, std::nullopt);
        return;
    }
    host_.dialSaved(mac.macID);
    startWatch(true, mac.macID);
}

// Like recordAway, this relies on macID and recognition key being present.
void PairingFlows::recordHome(const PairResult& result, const HomeDialer::Winner& winner, const Home& home) {
    bool bound = false;
    std::optional<SignedMacInfo::Verified> info;
    if (home.overlay && host_.connected()) {
        const auto session = host_.sessionPairingTarget();
        // At home the key alone decides whether the session's Mac is the one just paired; verified
        // information is not required.
        bound = session && session->key == winner.fingerprint;
        if (bound) {
            info = host_.verifiedMacInfo();
            // Information verified with another key must not fill in this record, but the binding
            // itself stands.
            if (info && info->fingerprint != winner.fingerprint) info.reset();
        }
    }
    // Taken before the ask is reset further down, which would lose the record to be succeeded.
    const auto replaces = homeAsk_ ? homeAsk_->replaces : std::nullopt;
    SavedMac mac;
    mac.macID = *result.macID;
    mac.fingerprint = Base64URL::encode(winner.fingerprint);
    mac.name = savedName(result.name, home.name);
    mac.recognitionKey = *result.recognitionKey;
    mac.bonjourName = bound ? host_.sessionBonjourName() : bonjourName(winner.target);
    mac.pairedAt = env_.wallClock ? env_.wallClock() : 0;
    mac.method = home.method;
    mac.homeTLS = true;
    refresh(mac, info);
    recorder_.record(mac, replaces);
    setPairing(PairingPhase::paired(recorder_.displayName(mac.macID)));
    if (!home.overlay) {
        // The ask is cleared before the host is told, so a host reading it in that call finds
        // none.
        homeAsk_.reset();
        host_.pairingChanged();
        host_.connectPinned(mac.macID, winner.target, winner.fingerprint, recorder_.displayName(mac.macID));
        startWatch(false, mac.macID);
    } else if (bound) {
        host_.bindSession(mac.macID, winner.fingerprint);
    }
}

// One watch exists at a time: a new pairing cancels the earlier timer and starts the full delay
// again. The weak reference keeps a waiting timer from prolonging the flows' life.
void PairingFlows::startWatch(bool away, const std::string& macID) {
    if (afterPairingWatch_) env_.main->cancel(*afterPairingWatch_);
    afterPairingWatch_ = env_.main->after(watchDelay, [weak = weak_from_this(), away, macID] {
        const auto self = weak.lock();
        if (!self) return;
        // The timer has fired, so its id is dropped before a later start could try to cancel it.
        self->afterPairingWatch_.reset();
        // With a session up in time, the paired phase and the status line stay untouched.
        if (self->host_.connected()) return;
        self->host_.abandonAfterPairing(away);
        self->setPairing(PairingPhase::idle());
        self->host_.setStatus(self->recorder_.displayName(macID) + " is saved. Tap it to connect.");
    });
}

} // namespace tovi
