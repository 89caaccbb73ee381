#pragma once

// The saved-Mac list rules: pure functions over the list, each returning a new list (or nothing
// when nothing changes). Storage is the store's business (store/SavedMacStore.h); macIDs and names
// compare as exact text. "Sort order": ascending by pairedAt, then by macID.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "SavedMac.h"

namespace tovi::SavedMacs {

inline constexpr std::size_t limit = 16;

struct Decoded {
    std::vector<SavedMac> macs;
    bool whole = false; // every stored record was read and kept
};

// Record by record: a record that does not parse, lacks a required key, has a wrong type or whose
// macID is not its fingerprint's is skipped and the others kept (`whole` false). A text cut off
// keeps the records before the cut. Ill-formed UTF-8 is replaced first.
Decoded read(std::string_view text);
// The records of the stored text (empty when there is none).
std::vector<SavedMac> decode(const std::optional<std::string>& text);
// Compact JSON, keys sorted, dates as seconds; nothing when a record cannot be encoded (a
// non-finite number), so that the caller keeps what is stored. Ill-formed UTF-8 is replaced.
std::optional<std::string> encode(const std::vector<SavedMac>& list);

std::optional<std::vector<SavedMac>> seenOverTLS(const std::set<std::string>& macIDs, const std::vector<SavedMac>& list);
std::optional<std::string> recognize(const std::optional<std::string>& tag, const std::vector<SavedMac>& list);
// macID → the name shown: nickname or name, with " (n)" from the second of the same name on.
std::map<std::string, std::string> displayNames(const std::vector<SavedMac>& list);
// Groups of equal names, ordered by their earliest-paired member, each group newest first.
std::vector<SavedMac> remoteOrder(const std::vector<SavedMac>& list);
// `revoked` / `newKey` set on every record of that macID; nothing unless one was not yet set.
std::optional<std::vector<SavedMac>> revoking(const std::string& macID, const std::vector<SavedMac>& list);
std::optional<std::vector<SavedMac>> markingNewKey(const std::string& macID, const std::vector<SavedMac>& list);
// The addresses without empty, scoped and link-local hosts, and loopback ones unless allowed.
std::vector<MacAddress> filtered(const std::vector<MacAddress>& addresses, bool allowLoopback);
// The list with `old` replaced by its successor `by`, which answered at `proof` (host "|" port).
std::vector<SavedMac> superseding(const std::string& old, const std::string& by, const std::string& proof,
                                  const std::vector<SavedMac>& list);
// A new pairing: the record (keeping an earlier one's group, nickname, homeTLS and hardware
// addresses) goes to the end; past 16 records the least recently used ones leave, never the one
// just added, so a reported pairing is never lost even when the clock went back.
std::vector<SavedMac> adding(SavedMac mac, const std::vector<SavedMac>& list);
// A Mac that announced a new key, paired again under its new macID: the old record leaves, its
// group and nickname carry over where the new one has none.
std::vector<SavedMac> replacingNewKey(const std::string& old, const std::string& fresh, const std::vector<SavedMac>& list);

} // namespace tovi::SavedMacs
