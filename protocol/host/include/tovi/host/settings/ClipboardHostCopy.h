#pragma once

// The English texts of clipboard sharing on the Mac, with the same fixed wording rules as the
// device's texts (ClipboardCopy.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/host/settings/ClipboardHostPolicy.h"

namespace tovi::ClipboardPolicy::Copy {

// On the Mac.
inline constexpr std::string_view macFootnote =
    "Text you copy here can be pasted on a connected iPhone or iPad, and text sent from one with Paste becomes "
    "this Mac\u2019s. Copies a password manager marks as concealed stay on this Mac.";
std::optional<std::string> macAccessWarning(MacAccess access);
std::optional<std::string> macAccessHint(MacAccess access);
inline constexpr std::string_view macAccessButton = "Allow in System Settings\u2026";
std::string macAccessLine(MacAccess access);
std::string sharesLine(std::string_view device);
std::string stoppedLine(std::string_view device);
// The summary of device messages refused in a minute.
std::string ignoredLine(std::int64_t rate, std::int64_t tooLong, std::int64_t undecodable);

} // namespace tovi::ClipboardPolicy::Copy
