/*
 * Works out new versions of the saved-Mac list when a Mac is paired, replaced, flagged or seen
 * over TLS, and derives from it the names to show, a grouped order and the Mac behind a Bonjour
 * tag. No state is kept here and the input list is left untouched, so a change lasts only if the
 * caller stores the result. Where an optional list is returned, nothing means no change, which
 * lets the caller skip a write.
 */
#include "SavedMacs.h"

#include <algorithm>
#include <cctype>

#include "tovi/core/Base64URL.h"
#include "tovi/pairing/RecognitionTag.h"
#include "StoredList.h"

namespace tovi::SavedMacs {
namespace {

// Equal pairing times fall back to macID, so the order does not depend on how the list was stored
// as long as macIDs differ.
std::vector<SavedMac> sorted(std::vector<SavedMac> list) {
    std::stable_sort(list.begin(), list.end(), [](const SavedMac& a, const SavedMac& b) {
        return a.pairedAt != b.pairedAt ? a.pairedAt < b.pairedAt : a.macID < b.macID;
    });
    return list;
}

// Two addresses count as the same when host, ignoring ASCII case, and effective port agree. With
// remotePort 7455, "Studio.local" without a port and "studio.local" with port 7455 both give
// "studio.local|7455".
std::string addressKey(const MacAddress& address, std::int64_t remotePort) {
    std::string host = address.host;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return host + "|" + std::to_string(address.port.value_or(remotePort));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The list with `flag` set on every record of `macID`; nothing unless one of them was not set.
std::optional<std::vector<SavedMac>> marking(const std::string& macID, std::optional<bool> SavedMac::*flag,
                                             const std::vector<SavedMac>& list) {
    // Absent and false both differ from true here, so either counts as not yet set. An unknown
    // macID also ends in nothing.
    if (std::none_of(list.begin(), list.end(), [&](const SavedMac& m) { return m.macID == macID && m.*flag != true; })) {
        return std::nullopt;
    }
    auto out = list;
    for (auto& mac : out) {
        if (mac.macID == macID) mac.*flag = true;
    }
    return out;
}

// A Mac never reached away from home has no lastConnectedAt and is aged by its pairing date
// instead.
double lastUsed(const SavedMac& mac) { return mac.lastConnectedAt.value_or(mac.pairedAt); }

} // namespace

// The identity check runs on every record as it is read, so one whose macID was changed without
// its fingerprint does not get into the list.
Decoded read(std::string_view text) {
    auto found = StoredList::read<SavedMac>(text, [](const SavedMac& mac) { return mac.identityHolds(); });
    return {std::move(found.items), found.whole};
}

// Drops the `whole` flag; a caller that must know whether records were skipped before overwriting
// the text needs read.
std::vector<SavedMac> decode(const std::optional<std::string>& text) { return text ? read(*text).macs : std::vector<SavedMac>{}; }

std::optional<std::string> encode(const std::vector<SavedMac>& list) { return StoredList::encode(list); }

std::optional<std::vector<SavedMac>> revoking(const std::string& macID, const std::vector<SavedMac>& list) {
    return marking(macID, &SavedMac::revoked, list);
}

std::optional<std::vector<SavedMac>> markingNewKey(const std::string& macID, const std::vector<SavedMac>& list) {
    return marking(macID, &SavedMac::newKey, list);
}

std::vector<MacAddress> filtered(const std::vector<MacAddress>& addresses, bool allowLoopback) {
    std::vector<MacAddress> out;
    for (const auto& address : addresses) {
        // The lowered copy serves only the comparisons; the address is kept as it was written.
        const std::string host = lower(address.host);
        const auto startsWith = [&](std::string_view prefix) { return host.starts_with(prefix); };
        // A zone after "%" names an interface of one particular machine, so it means nothing on
        // another.
        if (host.empty() || host.find('%') != std::string::npos) continue;
        if (startsWith("169.254.") || startsWith("fe8") || startsWith("fe9") || startsWith("fea") || startsWith("feb")) continue;
        if (!allowLoopback && (startsWith("127.") || host == "::1" || host == "localhost")) continue;
        out.push_back(address);
    }
    return out;
}

std::vector<SavedMac> adding(SavedMac mac, const std::vector<SavedMac>& list) {
    const auto earlier = std::find_if(list.begin(), list.end(), [&](const SavedMac& m) { return m.macID == mac.macID; });
    if (earlier != list.end()) {
        if (earlier->homeTLS == true) mac.homeTLS = true;
        // Group and nickname are the user's own, so the earlier values win even when absent. The
        // earlier revoked and newKey marks are not copied, so pairing again does not bring them
        // back.
        mac.groupID = earlier->groupID;
        mac.nickname = earlier->nickname;
        if (!mac.macAddresses) mac.macAddresses = earlier->macAddresses;
    }
    std::vector<SavedMac> out;
    for (const auto& other : list) {
        if (other.macID != mac.macID) out.push_back(other);
    }
    // The new record is not a candidate: with the clock set back its dates can be the oldest.
    while (out.size() + 1 > limit) {
        // With 16 other records, 16 + 1 exceeds the limit and one leaves; pairing a known Mac
        // again in a full list leaves 15 others and removes none. On equal times the one earlier
        // in the list goes.
        const auto oldest = std::min_element(out.begin(), out.end(),
                                             [](const SavedMac& a, const SavedMac& b) { return lastUsed(a) < lastUsed(b); });
        out.erase(oldest);
    }
    out.push_back(std::move(mac));
    return out;
}

std::vector<SavedMac> replacingNewKey(const std::string& old, const std::string& fresh, const std::vector<SavedMac>& list) {
    // The old record must carry the newKey mark; without it, or without a fresh record, the list
    // comes back as it was.
    const auto previous = std::find_if(list.begin(), list.end(),
                                       [&](const SavedMac& m) { return m.macID == old && m.newKey == true; });
    const bool hasFresh = std::any_of(list.begin(), list.end(), [&](const SavedMac& m) { return m.macID == fresh; });
    if (old == fresh || !hasFresh || previous == list.end()) return list;
    std::vector<SavedMac> out;
    for (const auto& mac : list) {
        if (mac.macID == old) continue;
        out.push_back(mac);
        if (mac.macID != fresh) continue;
        // Only gaps are filled, so a group or nickname already given to the fresh record stays.
        // `previous` points into the input list, which is not modified while `out` grows.
        if (!out.back().groupID) out.back().groupID = previous->groupID;
        if (!out.back().nickname) out.back().nickname = previous->nickname;
    }
    return out;
}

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

// The tag is tested against each record's key in list order and the first match wins. A key that
// does not decode to 32 bytes is passed over, so one damaged record does not hide the others.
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
    // Numbering follows pairing order, so the Mac paired first keeps the bare name: three called
    // "Studio" become "Studio", "Studio (2)" and "Studio (3)".
    for (const auto& mac : sorted(list)) {
        const std::string base = mac.nickname.value_or(mac.name);
        const int n = ++counts[base];
        out[mac.macID] = n == 1 ? base : base + " (" + std::to_string(n) + ")";
    }
    return out;
}

std::vector<SavedMac> remoteOrder(const std::vector<SavedMac>& list) {
    // Names in the order they first come, each name's records newest first; linear in the list.
    const auto order = sorted(list);
    std::map<std::string, std::vector<const SavedMac*>> byName;
    std::vector<const std::string*> names;
    for (const auto& mac : order) {
        auto& records = byName[mac.name];
        if (records.empty()) names.push_back(&mac.name);
        records.push_back(&mac);
    }
    std::vector<SavedMac> out;
    out.reserve(order.size());
    for (const auto* name : names) {
        const auto& records = byName[*name];
        for (auto it = records.rbegin(); it != records.rend(); ++it) out.push_back(**it);
    }
    return out;
}

// The successor keeps its place in the list and its own pin and keys. From the old record it takes
// group and nickname where it has none, typed addresses it lacks, and a true homeTLS; the old
// announced addresses are dropped.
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
        if (!next.groupID) next.groupID = previous.groupID;
        if (!next.nickname) next.nickname = previous.nickname;
        std::set<std::string> keys;
        for (const auto& address : next.addresses) keys.insert(addressKey(address, next.remotePort));
        if (next.typedAddresses) {
            for (const auto& address : *next.typedAddresses) keys.insert(addressKey(address, next.remotePort));
        }
        std::vector<MacAddress> appended;
        if (previous.typedAddresses) {
            for (const auto& address : *previous.typedAddresses) {
                // Old addresses are keyed with the successor's port too, since a typed address
                // without a port will now be dialled on that one.
                if (!keys.contains(addressKey(address, next.remotePort))) appended.push_back(address);
            }
        }
        if (!appended.empty()) {
            // The optional list is created only when there is something to add, so an absent list
            // stays absent in the stored JSON.
            if (!next.typedAddresses) next.typedAddresses.emplace();
            next.typedAddresses->insert(next.typedAddresses->end(), appended.begin(), appended.end());
        }
        if (previous.homeTLS == true) next.homeTLS = true;
        // The proof replaces any earlier lastWorked, as it is the address where the successor has
        // just answered.
        next.lastWorked = proof;
        out.push_back(std::move(next));
    }
    return out;
}

} // namespace tovi::SavedMacs
