#include "session/StreamClientPairing.h"

#include "connect/PairingRules.h"
#include "connect/SavedMacs.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"

namespace tovi {

StreamClientPairing::StreamClientPairing(StreamClient& client, PairingRecorder* store,
                                         std::function<DialFactory(const RemoteIdentity&)> dials)
    : client_(client), store_(store), worker_(std::make_shared<ThreadScheduler>("tovi.pairing")) {
    const auto& env = client.core_->env;
    if (!dials) {
        dials = [](const RemoteIdentity& identity) {
            return netDialFactory(std::make_shared<const RemoteIdentity>(identity));
        };
    }
    PairingEnvironment pairing{env.main,
                               env.network,
                               worker_,
                               [identity = env.identity]() -> std::variant<RemoteIdentity, DeviceIdentity::IdentityError> {
                                   if (!identity) return DeviceIdentity::IdentityError{"no key store"};
                                   return identity->loadOrCreate();
                               },
                               std::move(dials),
                               env.wallClock,
                               PairingRules::deviceName(),
                               std::nullopt,
                               {},
                               {}};
    flows_ = PairingFlows::make(std::move(pairing), *this, *this);
}

StreamClientPairing::~StreamClientPairing() = default;

void StreamClientPairing::pairingChanged() {
    emit client_.published("pairing", QString::fromStdString(flows_->pairing().describe()));
    emit client_.stateChanged();
}

void StreamClientPairing::setStatus(const std::string& line) { client_.publishStatus(line); }
std::string StreamClientPairing::status() const { return client_.state_.status; }
bool StreamClientPairing::connected() const { return client_.state_.connected; }
std::string StreamClientPairing::macName() const { return client_.state_.macName; }

std::optional<Bytes> StreamClientPairing::savedPin(const std::string& macID) const {
    const auto* saved = HomeDialing::savedMac(client_.savedMacs_, macID);
    return saved ? saved->fingerprintData() : std::nullopt;
}

// A session connection still dialling gives way to the ask (or to the watch after a pairing).
void StreamClientPairing::stopDialsForAsk() {
    if (client_.state_.connected) return;
    if (const auto pending = client_.core_->link.takeCurrent()) pending->cancel();
}

void StreamClientPairing::abandonAfterPairing(bool) {
    if (client_.state_.connected) return;
    if (const auto pending = client_.core_->link.takeCurrent()) {
        pending->cancel();
        client_.tearDown(client_.state_.status, false);
    }
}

void StreamClientPairing::connectPinned(const std::string& macID, const HomeDialer::Target& target, const Bytes& pin,
                                        const std::string& name) {
    std::optional<HomeRow> row;
    if (target.row) row = HomeRow{*target.row, false, {}, false};
    client_.connect(target.fallback.value_or(target.endpoint), name, target.peerToPeer, macID, std::nullopt,
                    DiscoveryPolicy::HomeTrust::saved(pin), row);
}

void StreamClientPairing::record(const SavedMac& mac, const std::optional<std::string>& replaces) {
    auto list = SavedMacs::adding(mac, client_.savedMacs_);
    if (replaces) list = SavedMacs::replacingNewKey(*replaces, mac.macID, list);
    client_.setSavedMacs(list);
    if (store_) store_->record(mac, replaces);
}

std::string StreamClientPairing::displayName(const std::string& macID) const {
    const auto names = SavedMacs::displayNames(client_.savedMacs_);
    const auto found = names.find(macID);
    return found == names.end() ? std::string("Mac") : found->second;
}

} // namespace tovi
