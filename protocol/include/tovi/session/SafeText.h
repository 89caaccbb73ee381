#pragma once

// Cleaning of text that comes from outside the device before it is shown.
//
// `label` turns arbitrary input into one line of visible characters of bounded length:
// - every separator (Unicode White_Space, line separator Zl, paragraph separator Zp) between kept
//   characters becomes exactly one U+0020, and none is kept at either end;
// - control (Cc), format (Cf), surrogate (Cs), private-use (Co) and unassigned (Cn) scalars are
//   dropped without leaving a space, so a word, a zero-width space and a word join into one word;
// - bytes that are not valid UTF-8 are dropped like surrogates;
// - a text longer than `limit` user-perceived characters (extended grapheme clusters) is cut
//   after `limit` of them, never inside one, and then loses its trailing spaces.
//
// Categories and grapheme breaks come from the ICU the library is built against; its Unicode
// version (Debian 12: ICU 72, Unicode 15.0) decides which scalars are unassigned (Cn) and is
// reported by `unicodeVersion()`. A scalar assigned in a later Unicode version is dropped here.
//
// Pure and thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace tovi::SafeText {

// The limit for names: Mac names, group names, names in pairing links and pairing results.
inline constexpr std::size_t labelLimit = 64;

// The cleaned text, at most `limit` grapheme clusters, valid UTF-8. Callers use `labelLimit` for
// names and 300 for messages from the host.
std::string label(std::string_view text, std::size_t limit);

// The Unicode version of the character data in use, such as "15.0".
std::string unicodeVersion();

} // namespace tovi::SafeText
