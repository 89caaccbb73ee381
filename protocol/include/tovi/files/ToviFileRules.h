#pragma once

// The field-level rules a file channel applies before a name, a path or a batch from the peer may
// touch the file system, and the limits of the channel's packets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovi/files/ToviFileChannelPacket.h"

namespace tovi::ToviFileRules {

inline constexpr std::size_t nameByteLimit = 255;      // one name or path component, UTF-8 bytes
inline constexpr std::size_t componentLimit = 256;     // components of a folder entry path
inline constexpr std::size_t pathByteLimit = 1023;     // the joined path plus its terminating byte
inline constexpr std::size_t chatByteLimit = 4096;     // one chat line, UTF-8 bytes before trimming
inline constexpr std::size_t chunkByteLimit = 131072;  // one chunk's content
inline constexpr std::size_t offerByteLimit = 1048576; // a batch's first offer, as JSON

// An item name: non-empty, not hidden, at most 255 UTF-8 bytes, no "/", "\" or ":", and no
// control or format character (general categories Cc and Cf). Invalid UTF-8 never passes.
bool validName(std::string_view name);

// A folder entry path: 1 to 256 components, sum of (bytes + 1) at most 1,023, each component a
// non-empty name other than "." and ".." under the name rule, except that it may begin with ".".
bool validComponents(const std::vector<std::string>& components);

// More than one item, distinct ids, names distinct under canonical equivalence and valid, sizes
// at least 0, and 0 for folders.
bool validBatch(const std::vector<ToviFileBatchItem>& items);

// Text equality as users see it: canonically equivalent texts are equal.
bool canonicallyEqual(std::string_view a, std::string_view b);

// A chat line as it is kept: at most 4,096 bytes as given, then trimmed of white space and line
// breaks at both ends; nothing when too long, empty after trimming, or not valid UTF-8.
std::optional<std::string> chatLine(std::string_view text);

// Whether a batch's first offer may keep its list: its JSON is at most 1,048,576 bytes.
bool fitsOfferLimit(const ToviFileChannelPacket& offer);

} // namespace tovi::ToviFileRules
