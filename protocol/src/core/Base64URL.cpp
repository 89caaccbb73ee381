/*
 * Converts bytes to and from the URL-safe Base64 alphabet without padding, by translating symbols
 * around the standard codec.
 */
#include "tovi/core/Base64URL.h"

#include "tovi/core/Base64.h"

namespace tovi::Base64URL {

std::string encode(ByteView bytes) {
    std::string text = Base64::encode(bytes);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '=') continue;
        out.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    std::string standard;
    standard.reserve(text.size() + 3);
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') return std::nullopt;
        standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
    }
    // A single leftover symbol holds 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    while (standard.size() % 4 != 0) standard.push_back('=');
    auto bytes = Base64::decode(standard);
    // Re-encoding must give the text back, so each byte string has one accepted spelling.
    if (!bytes || encode(*bytes) != text) return std::nullopt;
    return bytes;
}

} // namespace tovi::Base64URL
