/*
 * Converts between a viewing code and its link form: make escapes the code's bars, and viewingCode
 * matches the scheme in either case, undoes the percent escapes and returns the result only if the
 * invite parser accepts it.
 */
#include "MirrorLink.h"

#include <cctype>

#include "tovi/mirror/ToviMirrorInvite.h"

namespace tovi::MirrorLink {

namespace {

constexpr std::string_view scheme = "velnortovi:";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> viewingCode(std::string_view link) {
    if (link.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(link[i])) != scheme[i]) return std::nullopt;
    std::string code;
    for (std::size_t i = scheme.size(); i < link.size(); ++i) {
        if (link[i] != '%') {
            code += link[i];
            continue;
        }
        // Both hex digits must be there, so a link ending in "%7" is refused whole.
        if (i + 2 >= link.size()) return std::nullopt;
        const int high = hexDigit(link[i + 1]), low = hexDigit(link[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%7C" gives 7 * 16 + 12 = 124, the bar.
        code += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!ToviMirrorInvite::fromViewingCode(code)) return std::nullopt;
    return code;
}

std::string make(std::string_view code) {
    std::string link(scheme);
    for (const char c : code) {
        if (c == '|') link += "%7C";
        else link += c;
    }
    return link;
}

} // namespace tovi::MirrorLink
