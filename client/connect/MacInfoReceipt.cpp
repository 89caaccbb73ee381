/*
 * Decides whether a Mac's signed info belongs to this session, then merges it into the saved list.
 * check() yields a verified value only when signature and connection key agree, and apply() takes
 * nothing less.
 */
#include "MacInfoReceipt.h"

#include <algorithm>

#include "DiscoveryPolicy.h"
#include "SavedMacs.h"
#include "tovi/session/SafeText.h"

namespace tovi::MacInfoReceipt {

// Info that fails is still returned for use as unverified, but with no verified part.
Checked check(const SignedMacInfo& signedInfo, const std::optional<Bytes>& connectionKey) {
    auto verified = signedInfo.verified();
    if (!verified || !DiscoveryPolicy::macInfoNamesSession(verified->fingerprint, connectionKey)) {
        return {signedInfo.unverifiedInfo(), std::nullopt};
    }
    // Braced values are evaluated left to right, so the info is copied before `verified` is moved.
    return {verified->info, std::move(verified)};
}

Applied apply(const SignedMacInfo::Verified& verified, const std::optional<std::string>& bonjourName,
              const std::vector<SavedMac>& list) {
    const auto& info = verified.info;
    auto out = list;
    // The key must match too: the same macID under another fingerprint changes nothing.
    const auto found = std::find_if(out.begin(), out.end(), [&](const SavedMac& mac) {
        return mac.macID == info.macID && mac.fingerprintData() == verified.fingerprint;
    });
    if (found == out.end()) return {};
    SavedMac& mac = *found;
    const SavedMac before = mac;
    // Equal or older info is ignored, so a replayed message cannot bring back old addresses.
    if (info.issuedAt > mac.infoIssuedAt) {
        if (auto name = SafeText::label(info.name, SafeText::labelLimit); !name.empty()) mac.name = std::move(name);
        if (info.remotePort >= 1 && info.remotePort <= 65535) mac.remotePort = info.remotePort;
        if (info.remoteAccess) {
            if (auto addresses = SavedMacs::filtered(info.addresses, false); !addresses.empty()) mac.addresses = std::move(addresses);
        }
        if (info.macAddresses && !info.macAddresses->empty()) mac.macAddresses = info.macAddresses;
        mac.infoIssuedAt = info.issuedAt;
    }
    // Not part of the signed info, so its age does not matter.
    if (bonjourName) mac.bonjourName = bonjourName;
    // No list is returned when nothing changed.
    if (mac == before) return {true, std::nullopt};
    return {true, std::move(out)};
}

} // namespace tovi::MacInfoReceipt
