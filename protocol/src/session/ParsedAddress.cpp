/*
 * Writes an address as text, bracketing an IPv6 host so its colons stay apart from the port's:
 * "[::1]:80".
 */
#include "tovi/session/ParsedAddress.h"

namespace tovi {

std::string ParsedAddress::text() const {
    std::string out = kind == Kind::ipv6 ? "[" + host + "]" : host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

} // namespace tovi
