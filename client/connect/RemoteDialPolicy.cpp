/*
 * Decides which addresses of a Mac to dial, in what order, and what a failed dial means. Addresses
 * are first sorted into VPN, LAN and internet by kind and isVPNAddress; order turns them into a
 * list of candidates without duplicates, and classify maps the way a dial ended to a Failure.
 * worst then reduces several failures to one by a fixed priority. The functions keep no state
 * between calls, so equal input gives equal answers.
 */
#include "RemoteDialPolicy.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>

#include <arpa/inet.h>

#include "tovi/core/Base64URL.h"
#include "tovi/identity/TLSStatus.h"
#include "tovi/pairing/Goodbye.h"

namespace tovi::RemoteDialPolicy {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 0x7F would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool endsTailnet(const std::string& lowered) { return lowered.ends_with(".ts.net") || lowered.ends_with(".ts.net."); }

bool isLoopbackHost(const std::string& host) { return host.starts_with("127.") || host == "::1"; }

// A host counts as a name when it is neither dotted IPv4 nor contains a colon, so it is also true
// for text that fails to parse as IPv4, such as 1.2.3.
bool isName(const std::string& host) { return !IPv4::parse(host) && host.find(':') == std::string::npos; }

bool isVPN(const Candidate& candidate) { return candidate.kind == MacAddress::vpn || isVPNAddress(candidate.host); }

// Compares whole bytes, then the leading bits of the next one. A prefix of 20 compares two bytes
// and then 4 bits under the mask 0xF0. Both arrays must be long enough for the prefix.
bool prefixMatches(const Bytes& a, const Bytes& b, int prefix) {
    const int whole = prefix / 8;
    for (int i = 0; i < whole; ++i) {
        if (a[std::size_t(i)] != b[std::size_t(i)]) return false;
    }
    const int rest = prefix % 8;
    // Needed for prefixes such as 32, where the byte after the last whole one does not exist.
    if (rest == 0) return true;
    const auto mask = std::uint8_t(0xFF << (8 - rest));
    return (a[std::size_t(whole)] & mask) == (b[std::size_t(whole)] & mask);
}

// Timeouts and unreachable networks: a VPN candidate whose path used no tunnel says the VPN is off.
Failure vpnRule(const Candidate& candidate, std::optional<bool> usedTunnel) {
    // An unknown tunnel state is not the same as false, so it yields noAnswer and leaves the VPN
    // out of it.
    return isVPN(candidate) && usedTunnel == false ? Failure::vpnOff : Failure::noAnswer;
}

} // namespace

std::string Candidate::display() const {
    if (port == defaultPort) return host;
    // Brackets keep the colons of an IPv6 host apart from the port: fe80::1 on port 9000 shows as
    // [fe80::1]:9000.
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
}

// Identifies a candidate by host and port alone. The last-worked entry in order and the successor
// map of the connector are looked up by this exact text.
std::string Candidate::key() const { return host + "|" + std::to_string(port); }

// Literal addresses are rewritten in their standard form by parsing and printing them; names pass
// through unchanged.
std::string Candidate::dialHost() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (const auto v4 = IPv4::parse(host)) {
        inet_ntop(AF_INET, v4->data(), buffer, sizeof buffer);
        return buffer;
    }
    if (const auto v6 = parseIPv6(host)) {
        inet_ntop(AF_INET6, v6->data(), buffer, sizeof buffer);
        std::string out = buffer;
        // The parser drops the zone, so it is put back here; a link-local address needs it to
        // select an interface.
        if (const auto percent = host.find('%'); percent != std::string::npos) out += host.substr(percent);
        return out;
    }
    return host;
}

std::string_view rawValue(Failure failure) {
    // Indexed by the enumerator's value, so this list must stay in the same order as Failure and
    // grow with it.
    static constexpr std::array<std::string_view, 10> names{"wrongMac",     "revoked",      "remoteOff", "busy",
                                                            "refused",      "vpnOff",       "nameNotFound",
                                                            "localNetwork", "notOrrel",     "noAnswer"};
    return names[std::size_t(failure)];
}

// Searches the priority list, so only a failure listed there can be read back from its text.
std::optional<Failure> failureFromRaw(std::string_view text) {
    for (const auto failure : priority) {
        if (rawValue(failure) == text) return failure;
    }
    return std::nullopt;
}

std::optional<Bytes> IPv4::parse(std::string_view text) {
    Bytes out;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The length limit also bounds value to 999, so the sum below cannot overflow.
        if (piece.empty() || piece.size() > 3) return std::nullopt;
        int value = 0;
        for (const char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || out.size() == 4) return std::nullopt;
        out.push_back(std::uint8_t(value));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (out.size() != 4) return std::nullopt;
    return out;
}

std::optional<Bytes> parseIPv6(std::string_view text) {
    // The zone after a percent sign is cut off, because inet_pton would reject it. The copy
    // supplies the terminating zero that function needs.
    const std::string plain(text.substr(0, text.find('%')));
    Bytes out(16);
    if (plain.find(':') == std::string::npos || inet_pton(AF_INET6, plain.c_str(), out.data()) != 1) return std::nullopt;
    return out;
}

bool isVPNAddress(std::string_view host) {
    if (const auto v4 = IPv4::parse(host)) return (*v4)[0] == 100 && ((*v4)[1] & 0xC0) == 0x40;
    const std::string lowered = lower(host);
    return lowered.starts_with("fd7a:115c:a1e0:") || endsTailnet(lowered);
}

std::string kind(std::string_view host) {
    // Must come first: the fd7a prefix also lies in fc00::/7 and would otherwise be called LAN.
    if (isVPNAddress(host)) return std::string(MacAddress::vpn);
    if (const auto v4 = IPv4::parse(host)) {
        const auto a = (*v4)[0], b = (*v4)[1];
        // The 172 test covers 172.16 to 172.31, whose second byte has 1 as its upper four bits.
        const bool lan = a == 10 || (a == 172 && (b & 0xF0) == 0x10) || (a == 192 && b == 168) ||
                         (a == 169 && b == 254) || a == 127;
        return std::string(lan ? MacAddress::lan : MacAddress::internet);
    }
    const std::string lowered = lower(host);
    if (lowered.find(':') != std::string::npos) {
        // On the parsed address: unique-local fc00::/7, link-local fe80::/10, loopback.
        const auto v6 = parseIPv6(lowered);
        // Text with a colon that does not parse is treated as internet, the same default as for an
        // unknown name.
        if (!v6) return std::string(MacAddress::internet);
        static const Bytes loopback = [] { Bytes b(16); b[15] = 1; return b; }();
        const bool lan = ((*v6)[0] & 0xFE) == 0xFC || ((*v6)[0] == 0xFE && ((*v6)[1] & 0xC0) == 0x80) || *v6 == loopback;
        return std::string(lan ? MacAddress::lan : MacAddress::internet);
    }
    const bool lan = lowered.ends_with(".local") || lowered == "localhost";
    return std::string(lan ? MacAddress::lan : MacAddress::internet);
}

MacAddress address(const ParsedAddress& typed) {
    MacAddress out;
    out.host = typed.host;
    if (typed.port) out.port = *typed.port;
    out.kind = kind(typed.host);
    if (isVPNAddress(typed.host)) out.via = "Tailscale";
    else if (typed.host.starts_with("127.")) out.via = "This Mac";
    return out;
}

bool onOwnNetwork(const Candidate& candidate, const std::vector<IPv4Network>& localIPv4) {
    const auto v4 = IPv4::parse(candidate.host);
    if (!v4) return false;
    return std::any_of(localIPv4.begin(), localIPv4.end(), [&](const IPv4Network& network) {
        return network.address.size() == 4 && network.prefix >= 1 && network.prefix <= 32 &&
               prefixMatches(*v4, network.address, network.prefix);
    });
}

// Builds the dial order group by group: loopback, VPN names, VPN IPv4, VPN IPv6, LAN addresses on
// a network the device is on, other names, other literals, and last the remaining LAN addresses.
// Within a group the input order stays. An address without its own port uses remotePort.
std::vector<Candidate> order(const std::vector<MacAddress>& addresses, int remotePort,
                             const std::optional<std::string>& lastWorked, const std::vector<IPv4Network>& localIPv4) {
    std::vector<Candidate> all;
    for (const auto& address : addresses) {
        all.push_back({address.host, address.port ? int(*address.port) : remotePort, address.kind, address.via});
    }
    std::vector<Candidate> out;
    const auto take = [&](auto keep) {
        for (const auto& candidate : all) {
            if (keep(candidate)) out.push_back(candidate);
        }
    };
    const auto isLan = [](const Candidate& c) { return c.kind == MacAddress::lan && !isVPN(c); };
    const auto isOther = [](const Candidate& c) {
        return c.kind != MacAddress::vpn && c.kind != MacAddress::lan && !isVPN(c);
    };
    take([](const Candidate& c) { return isLoopbackHost(c.host); });
    take([](const Candidate& c) { return isVPN(c) && isName(c.host); });
    take([](const Candidate& c) { return isVPN(c) && IPv4::parse(c.host).has_value(); });
    take([](const Candidate& c) { return isVPN(c) && c.host.find(':') != std::string::npos; });
    take([&](const Candidate& c) { return isLan(c) && onOwnNetwork(c, localIPv4) && !isLoopbackHost(c.host); });
    take([&](const Candidate& c) { return isOther(c) && isName(c.host); });
    take([&](const Candidate& c) { return isOther(c) && !isName(c.host); });
    take([&](const Candidate& c) { return isLan(c) && !onOwnNetwork(c, localIPv4) && !isLoopbackHost(c.host); });
    if (lastWorked) {
        const auto found = std::find_if(out.begin(), out.end(), [&](const Candidate& c) { return c.key() == *lastWorked; });
        // Moves the last address that worked to the front and keeps the rest in order: A, B, C, D
        // with C last becomes C, A, B, D.
        if (found != out.end()) std::rotate(out.begin(), found, found + 1);
    }
    std::vector<Candidate> unique;
    std::set<std::string> seen;
    for (const auto& candidate : out) {
        // Groups can overlap, as with a loopback host not marked LAN, and the input may repeat an
        // address. The first and best place is kept, ignoring case.
        if (seen.insert(lower(candidate.key())).second) unique.push_back(candidate);
    }
    return unique;
}

// Finds other saved records that may be the same Mac under a newer key: equal name, different ID,
// a usable fingerprint, and neither revoked nor marked newKey. Only VPN and internet addresses
// qualify, plus loopback when allowed; other LAN addresses return nothing.
std::vector<SavedMac> successors(const SavedMac& mac, const Candidate& candidate, const std::vector<SavedMac>& saved,
                                 bool allowLoopback) {
    const std::string host = lower(candidate.host);
    const bool local = allowLoopback && (host.starts_with("127.") || host == "::1" || host == "localhost");
    bool eligible = false;
    if (isVPNAddress(host)) eligible = true;
    else if (candidate.kind == MacAddress::lan) eligible = local;
    else eligible = kind(host) == MacAddress::internet || local;
    if (!eligible) return {};
    const double reference = mac.lastConnectedAt.value_or(mac.pairedAt);
    std::vector<SavedMac> out;
    for (const auto& other : saved) {
        if (other.macID == mac.macID || other.revoked == true || other.newKey == true) continue;
        // The other record must be paired strictly after this Mac last connected, or after its
        // pairing if it never did. With 500 as the reference, 600 qualifies and 500 does not.
        if (!other.fingerprintData() || other.name != mac.name || !(other.pairedAt > reference)) continue;
        out.push_back(other);
    }
    return out;
}

// Translates the end of one dial into a failure, or into nothing when it says nothing about the
// Mac. The same TLS code can mean different things before and after the connection was ready,
// hence the two kinds.
std::optional<Failure> classify(const End& end, const Candidate& candidate, std::optional<bool> usedTunnel) {
    using K = End::Kind;
    switch (end.kind) {
    case K::tls:
        if (end.code == TLSStatus::peerCertificateUnknown || end.code == TLSStatus::peerBadCertificate) return Failure::revoked;
        if (end.code == TLSStatus::closedNoNotify || end.code == TLSStatus::closedAbort) return Failure::refused;
        if (end.code == TLSStatus::badCertificate) {
            // A private address can belong to another machine on whatever network the device is
            // now on, so a wrong certificate there is no evidence that the Mac itself has changed.
            if (candidate.kind == MacAddress::lan && !isVPNAddress(candidate.host)) return std::nullopt;
            return Failure::wrongMac;
        }
        return Failure::notOrrel;
    case K::tlsAfterReady:
        if (end.code == TLSStatus::peerCertificateUnknown || end.code == TLSStatus::peerBadCertificate) return Failure::revoked;
        return Failure::notOrrel;
    case K::posix:
        switch (end.code) {
        case EPIPE: case ECONNABORTED: case ECONNRESET: case ECONNREFUSED: return Failure::refused;
        case EADDRNOTAVAIL: case ENETDOWN: case ENETUNREACH: case ETIMEDOUT: case EHOSTDOWN: case EHOSTUNREACH:
            return vpnRule(candidate, usedTunnel);
        default: return Failure::noAnswer;
        }
    case K::dns:
        if (end.code == -65570) return candidate.kind == MacAddress::lan ? Failure::localNetwork : Failure::noAnswer;
        if (end.code == -65554 || end.code == -65538) {
            // A tailnet name is resolved through the VPN, so failing to find it points to the VPN
            // and not to the name.
            return endsTailnet(lower(candidate.host)) ? Failure::vpnOff : Failure::nameNotFound;
        }
        return Failure::nameNotFound;
    case K::goodbye:
        if (end.reason == Goodbye::removed) return Failure::revoked;
        if (end.reason == Goodbye::remoteOff) return Failure::remoteOff;
        if (end.reason == Goodbye::busy) return Failure::busy;
        // A goodbye with any other reason still shows that the peer answered, so it counts as a
        // refusal.
        return Failure::refused;
    case K::timeout:
    case K::noWindowList: return vpnRule(candidate, usedTunnel);
    case K::notOrrel: return Failure::notOrrel;
    }
    return Failure::notOrrel;
}

// Walks the priority list, not the input, so the order in which failures happened has no effect.
// Empty input gives nothing, which the connector replaces with noAnswer.
std::optional<Failure> worst(const std::vector<Failure>& failures) {
    for (const auto failure : priority) {
        if (std::find(failures.begin(), failures.end(), failure) != failures.end()) return failure;
    }
    return std::nullopt;
}

// Prefers an address on a network the device is on, even when order ranks a VPN address ahead of
// it, and otherwise takes the first in dial order.
std::optional<std::string> overlayAddress(const std::vector<MacAddress>& addresses, int remotePort,
                                          const std::vector<IPv4Network>& localIPv4) {
    const auto ordered = order(addresses, remotePort, std::nullopt, localIPv4);
    if (ordered.empty()) return std::nullopt;
    const auto own = std::find_if(ordered.begin(), ordered.end(), [&](const Candidate& c) { return onOwnNetwork(c, localIPv4); });
    const Candidate& chosen = own != ordered.end() ? *own : ordered.front();
    ParsedAddress address;
    address.host = chosen.host;
    // A port outside 1 to 65535 is left unset, which also prevents the narrowing cast from
    // wrapping it.
    if (chosen.port >= 1 && chosen.port <= 65535) address.port = std::uint16_t(chosen.port);
    address.kind = chosen.host.find(':') != std::string::npos ? ParsedAddress::Kind::ipv6
                   : IPv4::parse(chosen.host)                 ? ParsedAddress::Kind::ipv4
                                                              : ParsedAddress::Kind::name;
    return address.text();
}

} // namespace tovi::RemoteDialPolicy
