// Peer text into the display-text cleaner: the result is valid UTF-8 with no space at either end
// and no double space, and cleaning it again with the same limit changes nothing.
#include <cstdint>

#include "tovi/session/SafeText.h"

namespace {

// Well-formed UTF-8 as Unicode defines it: shortest forms, no surrogates, at most U+10FFFF.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t extra = 0;
        std::uint32_t scalar = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, scalar = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, scalar = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, scalar = lead & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (scalar < smallest[extra] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the limit, the rest is the text.
    const std::size_t limit = data[0] % 40;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto cleaned = tovi::SafeText::label(text, limit);
    if (!validUtf8(cleaned)) __builtin_trap();
    if (!cleaned.empty() && (cleaned.front() == ' ' || cleaned.back() == ' ')) __builtin_trap();
    if (cleaned.find("  ") != std::string::npos) __builtin_trap();
    if (tovi::SafeText::label(cleaned, limit) != cleaned) __builtin_trap();
    return 0;
}
