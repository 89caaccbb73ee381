/*
 * Looks characters up in a 128-entry table filled at compile time, where 0 marks a character
 * without a key.
 */
#include "input/HIDKey.h"

#include <array>

namespace tovi::HIDKey {
namespace {

constexpr std::array<std::uint16_t, 128> asciiUsages = [] {
    std::array<std::uint16_t, 128> usages{};
    for (char c = 'a'; c <= 'z'; ++c) {
        // Both cases share a usage: 'c' and 'C' give 4 + 2 = 6.
        usages[static_cast<unsigned char>(c)] = static_cast<std::uint16_t>(4 + (c - 'a'));
        usages[static_cast<unsigned char>(c - 'a' + 'A')] = static_cast<std::uint16_t>(4 + (c - 'a'));
    }
    for (char c = '1'; c <= '9'; ++c) usages[static_cast<unsigned char>(c)] = static_cast<std::uint16_t>(30 + (c - '1'));
    // Zero comes after nine in usage order: '9' gives 30 + 8 = 38, '0' gives 39.
    usages['0'] = 39;
    // Shifted symbols have none: the usage never carries shift, and the caller decides about
    // modifiers, so "!" must not turn into the key of "1".
    constexpr std::string_view plain = "-=[]\\;'`,./";
    // Matched to `plain` by position, so both must keep the same order; 50 is skipped, giving
    // backslash 49 and semicolon 51.
    constexpr std::array<std::uint16_t, 11> keys{45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        usages[static_cast<unsigned char>(plain[i])] = keys[i];
    }
    usages[' '] = 44;
    usages['\t'] = 43;
    usages['\r'] = 40;
    usages['\n'] = 40;
    usages['\b'] = 42;
    return usages;
}();

} // namespace

std::optional<std::uint16_t> usage(std::string_view character) {
    if (character == "\r\n") return 40;
    // Turns away empty text and characters of several UTF-8 bytes before the first byte is read.
    if (character.size() != 1) return std::nullopt;
    const auto byte = static_cast<unsigned char>(character[0]);
    if (byte >= asciiUsages.size() || asciiUsages[byte] == 0) return std::nullopt;
    return asciiUsages[byte];
}

} // namespace tovi::HIDKey
