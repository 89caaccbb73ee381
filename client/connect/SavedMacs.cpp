#include "SavedMacs.h"

#include <algorithm>
#include <cctype>

#include "tovi/core/Base64URL.h"
#include "tovi/pairing/RecognitionTag.h"

namespace tovi::SavedMacs {
namespace {

std::vector<SavedMac> sorted(std::vector<SavedMac> list) {
    std::stable_sort(list.begin(), list.end(), [](const SavedMac& a, const SavedMac& b) {
        return a.pairedAt != b.pairedAt ? a.pairedAt < b.pairedAt : a.macID < b.macID;
    });
    return list;
}

std::string addressKey(const MacAddress& address, std::int64_t remotePort) {
    std::string host = address.host;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return host + "|" + std::to_string(address.port.value_or(remotePort));
}

} // namespace

std::optional<std::vector<SavedMac>> seenOverTLS(const std::set<std::string>& macIDs, const std::vector<SavedMac>& list) {
    if (list.empty()) return std::nullopt;
    if (std::none_of(list.begin(), list.end(),
                     [&](const SavedMac& m) { return macIDs.contains(m.macID) && m.homeTLS != true; })) {
        return std::nullopt;
    }
    auto out = list;
    for (auto& mac : out) {
        if (macIDs.contains(mac.macID)) mac.homeTLS = true;
    }
    return out;
}

std::optional<std::string> recognize(const std::optional<std::string>& tag, const std::vector<SavedMac>& list) {
    if (!tag || tag->empty()) return std::nullopt;
    for (const auto& mac : list) {
        const auto key = Base64URL::decode(mac.recognitionKey);
        if (key && key->size() == 32 && RecognitionTag::matches(*tag, *key)) return mac.macID;
    }
    return std::nullopt;
}

std::map<std::string, std::string> displayNames(const std::vector<SavedMac>& list) {
    std::map<std::string, int> counts;
    std::map<std::string, std::string> out;
    for (const auto& mac : sorted(list)) {
        const std::string base = mac.nickname.value_or(mac.name);
        const int n = ++counts[base];
        out[mac.macID] = n == 1 ? base : base + " (" + std::to_string(n) + ")";
    }
    return out;
}

std::vector<SavedMac> remoteOrder(const std::vector<SavedMac>& list) {
    const auto order = sorted(list);
    std::set<std::string> met;
    std::vector<SavedMac> out;
    for (const auto& mac : order) {
        if (!met.insert(mac.name).second) continue;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (it->name == mac.name) out.push_back(*it);
        }
    }
    return out;
}

std::vector<SavedMac> superseding(const std::string& old, const std::string& by, const std::string& proof,
                                  const std::vector<SavedMac>& list) {
    const auto oldRecord = std::find_if(list.begin(), list.end(), [&](const SavedMac& m) { return m.macID == old; });
    const bool hasNew = std::any_of(list.begin(), list.end(), [&](const SavedMac& m) { return m.macID == by; });
    if (old == by || list.empty() || oldRecord == list.end() || !hasNew) return list;
    const SavedMac previous = *oldRecord;
    std::vector<SavedMac> out;
    for (const auto& mac : list) {
        if (mac.macID == old) continue;
        if (mac.macID != by) {
            out.push_back(mac);
            continue;
        }
        SavedMac next = mac;
        if (!next.nickname) next.nickname = previous.nickname;
        std::set<std::string> keys;
        for (const auto& address : next.addresses) keys.insert(addressKey(address, next.remotePort));
        if (next.typedAddresses) {
            for (const auto& address : *next.typedAddresses) keys.insert(addressKey(address, next.remotePort));
        }
        std::vector<MacAddress> appended;
        if (previous.typedAddresses) {
            for (const auto& address : *previous.typedAddresses) {
                if (!keys.contains(addressKey(address, next.remotePort))) appended.push_back(address);
            }
        }
        if (!appended.empty()) {
            if (!next.typedAddresses) next.typedAddresses.emplace();
            next.typedAddresses->insert(next.typedAddresses->end(), appended.begin(), appended.end());
        }
        if (previous.homeTLS == true) next.homeTLS = true;
        next.lastWorked = proof;
        out.push_back(std::move(next));
    }
    return out;
}

} // namespace tovi::SavedMacs
