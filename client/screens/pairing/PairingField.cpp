/*
 * Filters the input down to digits first and spaces them afterwards, so spaces already in the text
 * never shift the groups.
 */
#include "screens/pairing/PairingField.h"

namespace tovi::PairingField {

std::string grouped(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9' && digits.size() < 12) digits.push_back(c);
    }
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The space goes in before a digit, so none trails: "123456789" becomes "1234 5678 9".
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace tovi::PairingField
