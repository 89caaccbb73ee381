// Recording a Mac whose pairing was proven, and the watch that tidies up when no session follows.
#include "PairingFlows.h"

#include "tovi/core/Base64URL.h"
#include "tovi/session/SafeText.h"

namespace tovi {
namespace {

// Loopback and link-local addresses name no place another network can reach.
bool reachableFromElsewhere(const std::string& host) {
    if (host.starts_with("127.") || host == "::1" || host == "localhost") return false;
    if (host.starts_with("169.254.")) return false;
    if (const auto v6 = RemoteDialPolicy::parseIPv6(host)) return !((*v6)[0] == 0xFE && ((*v6)[1] & 0xC0) == 0x80);
    return true;
}

std::vector<MacAddress> filtered(const std::vector<MacAddress>& addresses) {
    std::vector<MacAddress> out;
    for (const auto& address : addresses) {
        if (reachableFromElsewhere(address.host)) out.push_back(address);
    }
    return out;
}

std::string savedName(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    auto label = SafeText::label(first ? *first : second.value_or("Mac"), SafeText::labelLimit);
    return label.empty() ? std::string("Mac") : label;
}

} // namespace

// Rows of a Bonjour service are named after it; a target dialled from such a row carries the name.
std::optional<std::string> PairingFlows::bonjourName(const HomeDialer::Target& target) {
    if (!target.row) return std::nullopt;
    for (const std::string prefix : {"network:", "direct:"}) {
        if (target.row->starts_with(prefix) && target.row->size() > prefix.size()) return target.row->substr(prefix.size());
    }
    return std::nullopt;
}

void PairingFlows::refresh(PairedMac& mac, const std::optional<std::pair<MacInfo, Bytes>>& verified) const {
    if (!verified) return;
    const auto& [info, key] = *verified;
    const auto pin = Base64URL::decode(mac.fingerprint);
    if (!pin || *pin != key || info.macID != mac.macID || !(info.issuedAt > mac.infoIssuedAt)) return;
    if (auto name = SafeText::label(info.name, SafeText::labelLimit); !name.empty()) mac.name = std::move(name);
    if (info.remotePort >= 1 && info.remotePort <= 65535) mac.remotePort = info.remotePort;
    if (auto addresses = filtered(info.addresses); info.remoteAccess && !addresses.empty()) mac.addresses = std::move(addresses);
    if (info.macAddresses && !info.macAddresses->empty()) mac.macAddresses = info.macAddresses;
    mac.infoIssuedAt = info.issuedAt;
}

void PairingFlows::recordAway(const PairResult& result, const RemoteConnector::Winner& winner, const Away& away) {
    PairedMac mac;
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
    if (away.overlay && host_.connected() && !host_.sessionAway()) {
        const auto info = host_.verifiedMacInfo();
        if (info && info->second == winner.fingerprint && info->first.macID == mac.macID) {
            mac.bonjourName = host_.sessionBonjourName();
            refresh(mac, info);
            bound = true;
        }
    }
    recorder_.record(mac, std::nullopt);
    setPairing(PairingPhase::paired(recorder_.displayName(mac.macID)));
    if (away.overlay) {
        if (bound) host_.bindSession(mac.macID, std::nullopt);
        return;
    }
    host_.dialSaved(mac.macID);
    startWatch(true, mac.macID);
}

void PairingFlows::recordHome(const PairResult& result, const HomeDialer::Winner& winner, const Home& home) {
    bool bound = false;
    std::optional<std::pair<MacInfo, Bytes>> info;
    if (home.overlay && host_.connected()) {
        const auto session = host_.sessionPairingTarget();
        bound = session && session->key == winner.fingerprint;
        if (bound) {
            info = host_.verifiedMacInfo();
            if (info && info->second != winner.fingerprint) info.reset();
        }
    }
    const auto replaces = homeAsk_ ? homeAsk_->replaces : std::nullopt;
    PairedMac mac;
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
        homeAsk_.reset();
        host_.pairingChanged();
        host_.connectPinned(mac.macID, winner.target, winner.fingerprint, recorder_.displayName(mac.macID));
        startWatch(false, mac.macID);
    } else if (bound) {
        host_.bindSession(mac.macID, winner.fingerprint);
    }
}

void PairingFlows::startWatch(bool away, const std::string& macID) {
    if (afterPairingWatch_) env_.main->cancel(*afterPairingWatch_);
    afterPairingWatch_ = env_.main->after(watchDelay, [weak = weak_from_this(), away, macID] {
        const auto self = weak.lock();
        if (!self) return;
        self->afterPairingWatch_.reset();
        if (self->host_.connected()) return;
        self->host_.abandonAfterPairing(away);
        self->setPairing(PairingPhase::idle());
        self->host_.setStatus(self->recorder_.displayName(macID) + " is saved. Tap it to connect.");
    });
}

} // namespace tovi
