#pragma once

// The name of an input method's language as the person reads it: in the app's language
// (Traditional Chinese), e.g. "ja_JP" → "日文". A language written in more than one script is
// named with its script where that is not the language's usual one ("zh_TW" → "繁體中文").
// Pure; empty for a language the locale data does not know.

#include <string>
#include <string_view>

namespace tovi::InputModeName {

inline constexpr std::string_view appLanguage = "zh_Hant_TW";

// `language`: a locale name as the desktop's input method reports it ("ja_JP", "zh_TW", "en").
std::string of(std::string_view language);

} // namespace tovi::InputModeName
