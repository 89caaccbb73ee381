#include "input/InputModeName.h"

#include <array>
#include <memory>

#include <unicode/uldnames.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace tovi::InputModeName {

std::string of(std::string_view language) {
    if (language.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    // The language and the script it is written in, by the likely subtags of the whole name.
    auto likely = [&status](const std::string& id, std::string* script) {
        std::array<char, ULOC_FULLNAME_CAPACITY> full{}, part{};
        uloc_addLikelySubtags(id.c_str(), full.data(), static_cast<int32_t>(full.size()), &status);
        uloc_getScript(full.data(), part.data(), static_cast<int32_t>(part.size()), &status);
        if (script) *script = part.data();
        uloc_getLanguage(full.data(), part.data(), static_cast<int32_t>(part.size()), &status);
        return std::string(part.data());
    };
    std::string script, usual;
    const std::string lang = likely(std::string(language), &script);
    likely(lang, &usual);
    if (U_FAILURE(status) || lang.empty()) return {};
    // The region says nothing of the language; the script only where it is not the usual one.
    const std::string shortest = script.empty() || script == usual ? lang : lang + "_" + script;

    std::unique_ptr<ULocaleDisplayNames, decltype(&uldn_close)> names(
        uldn_open(std::string(appLanguage).c_str(), ULDN_DIALECT_NAMES, &status), &uldn_close);
    std::array<UChar, 128> name{};
    const int32_t length =
        uldn_localeDisplayName(names.get(), shortest.c_str(), name.data(), static_cast<int32_t>(name.size()), &status);
    if (U_FAILURE(status) || length <= 0) return {};
    std::array<char, 512> utf8{};
    int32_t written = 0;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &written, name.data(), length, &status);
    if (U_FAILURE(status)) return {};
    // ICU echoes a code it has no name for.
    if (std::string_view(utf8.data(), static_cast<std::size_t>(written)) == shortest) return {};
    return std::string(utf8.data(), static_cast<std::size_t>(written));
}

} // namespace tovi::InputModeName
