#pragma once

// The English texts of clipboard sharing. The app's translation table recognises each of them by
// its exact wording, so the wording (and its typographic apostrophes and symbols) is fixed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi::ClipboardPolicy::Copy {

// On the device. `mac` is the Mac's display name, `device` the word for this device.
std::string chipTitle(std::string_view mac);
std::string rowTitle(std::string_view mac);
inline constexpr std::string_view chipSubtitle = "Then press \u2318V there.";
std::string chipSpoken(std::string_view mac, std::string_view device);
std::string chipAnnouncement(std::string_view mac);
inline constexpr std::string_view dismiss = "Dismiss";
std::string pasteHint(std::string_view mac, std::string_view device);
std::string sent(std::string_view mac);
std::string sentSpoken(std::string_view mac);
std::string tooLong(std::string_view mac);
std::string notSent(std::string_view mac);
inline constexpr std::string_view switchTitle = "Share Clipboard";
std::string footnote(bool on, std::string_view mac, std::string_view device);
// The text limit as shown: "256 KB".
std::string cap();

} // namespace tovi::ClipboardPolicy::Copy
