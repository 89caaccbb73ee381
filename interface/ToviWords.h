#pragma once

// Display-text translation into Traditional Chinese, just before a text is shown.
//
// `text` looks the whole text up in an exact table (canonically equivalent texts are equal), then
// tries an ordered list of anchored patterns whose lazy groups carry names, numbers and addresses
// into a Chinese template; the first rule that matches wins and its result is not translated
// again. Any other text comes back unchanged. The tables are built once per process, on first
// use, and are read-only afterwards: every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovi::ToviWords {

std::string text(std::string_view english);

// The name of a bit rate ("高畫質"), or "自訂" for a rate that names no preset. The long form adds
// "・" (U+30FB), the megabits and " Mbps".
std::string quality(std::int64_t bitrate, bool shortForm);

// How a session reaches the Mac ("Wired", "over Wi-Fi", "through your VPN", ...), in Chinese.
std::string route(std::string_view phrase);

inline constexpr std::string_view fastLinkNote = "極高與最高畫質需要 USB 或高速 Wi-Fi；畫面卡頓時請調低。";

// How many rules compiled (a rule that does not compile is left out).
std::size_t ruleCount();

} // namespace tovi::ToviWords
