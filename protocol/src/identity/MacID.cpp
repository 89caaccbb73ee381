/*
 * Turns the first 80 bits of a fingerprint into 16 characters of five bits each, and checks the
 * form of such text.
 */
#include "tovi/identity/MacID.h"

namespace tovi::MacID {

std::string make(ByteView fingerprint) {
    if (fingerprint.size() < 10) return {};
    std::string out;
    out.reserve(length);
    std::uint32_t accumulator = 0;
    int held = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        accumulator = (accumulator << 8) | fingerprint[i];
        held += 8;
        while (held >= 5) {
            held -= 5;
            // Bytes FF 00 give indexes 31, 28 and 0, with one bit held over for the next byte.
            out.push_back(alphabet[(accumulator >> held) & 31]);
        }
        accumulator &= (1u << held) - 1;
    }
    return out;
}

bool isWellFormed(std::string_view text) {
    if (text.size() != length) return false;
    for (const char c : text) {
        if (alphabet.find(c) == std::string_view::npos) return false;
    }
    return true;
}

} // namespace tovi::MacID
