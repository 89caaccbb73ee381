/*
 * Supplies the guide's links and judges what the user typed. canPair() first needs tailAddress()
 * to accept the address, which means AddressParser must parse it and isVpnAddress() must then
 * place its host in a VPN range or under the provider's suffix. Only after that are the code's
 * digit count and separators checked.
 */
#include "ToviSetupRules.h"

#include "ToviSetupLinks.h"
#include "tovi/session/AddressParser.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tovi::ToviSetupRules {

std::string_view signup() { return TOVI_VPN_SIGNUP_URL; }
std::string_view pricing() { return TOVI_VPN_PRICING_URL; }
std::string_view iOSDownload() { return TOVI_VPN_IOS_URL; }
std::string_view macDownload() { return TOVI_VPN_MAC_URL; }
std::string_view controllerDownload() { return TOVI_VPN_CONTROLLER_URL; }
std::string_view instructions() { return TOVI_VPN_INSTRUCTIONS_URL; }
std::string_view onDemand() { return TOVI_VPN_ON_DEMAND_URL; }
std::string_view nameSuffix() { return TOVI_VPN_NAME_SUFFIX; }

const std::string& addressHint() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::string hint = "輸入 Mac 上顯示的 100.x.x.x 位址，或完整的 " + std::string(nameSuffix()) + " 名稱。";
    return hint;
}

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 text,
    // pass through.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Splits at dots and drops empty pieces: "mac..net." gives "mac" and "net". The pieces are views,
// so the text must outlive them.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further dot, find() gives npos; min() turns that into the text's end, so the
        // last piece is taken and the loop then stops.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        if (dot > start) {
            out.push_back(text.substr(start, dot - start));
        }
        start = dot + 1;
    }
    return out;
}

bool isVpnAddress(const ParsedAddress& address) {
    switch (address.kind) {
    case ParsedAddress::Kind::ipv6:
        return lower(address.host).starts_with("fd7a:115c:a1e0:");
    case ParsedAddress::Kind::name: {
        const std::string host = lower(address.host);
        // With the suffix ".ts.net", "mac.tail1.ts.net" has four pieces and passes, while
        // "mac.ts.net" has three and fails.
        return host.ends_with(lower(nameSuffix())) && pieces(host).size() >= 4;
    }
    case ParsedAddress::Kind::ipv4: {
        std::vector<long> numbers;
        for (std::string_view piece : pieces(address.host)) {
            long value = 0;
            const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // from_chars stops at the first non-digit, so the end check drops a piece such as
            // "64a" and the count falls short of four.
            if (error == std::errc() && end == piece.data() + piece.size()) {
                numbers.push_back(value);
            }
        }
        return numbers.size() == 4 && numbers[0] == 100 && numbers[1] >= 64 && numbers[1] <= 127;
    }
    }
    return false;
}

} // namespace

std::optional<ParsedAddress> tailAddress(std::string_view typed) {
    const AddressParser::Result parsed = AddressParser::parse(typed);
    const auto* address = std::get_if<ParsedAddress>(&parsed);
    if (!address || !isVpnAddress(*address)) {
        return std::nullopt;
    }
    return *address;
}

std::string codeDigits(std::string_view typed) {
    std::string digits;
    for (char c : typed) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        }
    }
    return digits;
}

bool canPair(std::string_view address, std::string_view code) {
    if (!tailAddress(address)) {
        return false;
    }
    if (codeDigits(code).size() != 12) {
        return false;
    }
    // codeDigits() skips foreign characters, so the count alone would accept "1234x56789012"; this
    // check refuses it.
    return std::all_of(code.begin(), code.end(), [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '-'; });
}

} // namespace tovi::ToviSetupRules
