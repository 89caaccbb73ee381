#pragma once

// The saved-Mac list rules that finding and dialling apply. A stand-in with the record's own rules
// until the saved-Macs store lands; each returns nothing when it changes nothing.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SavedMac.h"

namespace tovi::SavedMacs {

std::optional<std::vector<SavedMac>> seenOverTLS(const std::set<std::string>& macIDs, const std::vector<SavedMac>& list);
std::optional<std::string> recognize(const std::optional<std::string>& tag, const std::vector<SavedMac>& list);
// macID → the name shown: nickname or name, with " (n)" from the second of the same name on.
std::map<std::string, std::string> displayNames(const std::vector<SavedMac>& list);
// Groups of equal names, ordered by their earliest-paired member, each group newest first.
std::vector<SavedMac> remoteOrder(const std::vector<SavedMac>& list);
// The list with `old` replaced by its successor `by`, which answered at `proof` (host "|" port).
std::vector<SavedMac> superseding(const std::string& old, const std::string& by, const std::string& proof,
                                  const std::vector<SavedMac>& list);

} // namespace tovi::SavedMacs
