/*
 * Makes a code from random digits plus a final check digit computed over them, and spaces codes
 * out for reading. A failing random source yields no code rather than a short one.
 */
#include "tovi/host/pairing/PairingCodeHost.h"

#include <array>
#include <vector>

namespace tovi::PairingCode {

std::optional<std::string> generate(const RandomSource& random) {
    if (!random) return std::nullopt;
    std::vector<std::uint8_t> digits;
    // Each draw keeps about 97% of its bytes; the bound only guards against a broken source.
    for (int draw = 0; digits.size() < length - 1 && draw < 1000; ++draw) {
        std::array<std::uint8_t, 16> bytes{};
        if (!random(bytes)) return std::nullopt;
        for (const auto byte : bytes) {
            // Values 250 to 255 would favour the digits 0 to 5, so they are skipped; 249 still
            // gives 9. Bytes left over once enough digits exist are ignored.
            if (byte > 249 || digits.size() == length - 1) continue;
            digits.push_back(byte % 10);
        }
    }
    if (digits.size() != length - 1) return std::nullopt;
    digits.push_back(static_cast<std::uint8_t>(checkDigit(digits)));
    std::string code;
    for (const auto digit : digits) code.push_back(static_cast<char>('0' + digit));
    return code;
}

std::string grouped(std::string_view code) {
    std::string out;
    for (std::size_t i = 0; i < code.size(); i += 4) {
        if (i > 0) out.push_back(' ');
        out.append(code.substr(i, 4));
    }
    return out;
}

} // namespace tovi::PairingCode
