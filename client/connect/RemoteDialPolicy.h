#pragma once

// Pure rules of reaching a Mac away from home: which addresses to try in which order, how one
// attempt or away session ended, and the one failure to report when every candidate failed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "SavedMac.h"
#include "tovi/core/Bytes.h"
#include "tovi/pairing/MacAddress.h"
#include "tovi/session/ParsedAddress.h"

namespace tovi::RemoteDialPolicy {

inline constexpr int defaultPort = 7455;

struct Candidate {
    std::string host; // as announced or typed; IPv6 without brackets
    int port = defaultPort;
    std::string kind; // MacAddress::lan, vpn or internet
    std::string via;

    // The host alone on the default port, else host (bracketed when it holds ":") and ":port".
    std::string display() const;
    // host "|" port: the form of lastWorked and of the connector's extra keys.
    std::string key() const;
    // What is dialled: an address literal rewritten from its parsed bytes in canonical form (so
    // "010.0.0.1" is 10.0.0.1, never an octal reading of it), a name unchanged.
    std::string dialHost() const;
    bool operator==(const Candidate&) const = default;
};

enum class Failure { wrongMac, revoked, remoteOff, busy, refused, vpnOff, nameNotFound, localNetwork, notOrrel, noAnswer };
inline constexpr std::array<Failure, 10> priority{Failure::wrongMac,     Failure::revoked,      Failure::remoteOff,
                                                  Failure::busy,         Failure::refused,      Failure::vpnOff,
                                                  Failure::nameNotFound, Failure::localNetwork, Failure::notOrrel,
                                                  Failure::noAnswer};
std::string_view rawValue(Failure failure);
std::optional<Failure> failureFromRaw(std::string_view text);

// How one attempt or away session ended. POSIX codes are this system's errno values.
struct End {
    enum class Kind { tls, tlsAfterReady, posix, dns, goodbye, timeout, notOrrel, noWindowList };
    Kind kind = Kind::notOrrel;
    std::int32_t code = 0; // tls, tlsAfterReady, posix, dns
    std::string reason;    // goodbye
    static End of(Kind kind, std::int32_t code = 0) { return {kind, code, {}}; }
    static End goodbye(std::string reason) { return {Kind::goodbye, 0, std::move(reason)}; }
};

struct IPv4Network {
    Bytes address; // four bytes
    int prefix = 0;
};

namespace IPv4 {
std::optional<Bytes> parse(std::string_view text);
}

// A parsed IPv6 literal (a zone after "%" is ignored), or nothing.
std::optional<Bytes> parseIPv6(std::string_view text);

bool isVPNAddress(std::string_view host);
std::string kind(std::string_view host); // kind(ofHost:)
MacAddress address(const ParsedAddress& typed);

std::vector<Candidate> order(const std::vector<MacAddress>& addresses, int remotePort,
                             const std::optional<std::string>& lastWorked, const std::vector<IPv4Network>& localIPv4);
bool onOwnNetwork(const Candidate& candidate, const std::vector<IPv4Network>& localIPv4);

std::vector<SavedMac> successors(const SavedMac& mac, const Candidate& candidate, const std::vector<SavedMac>& saved,
                                 bool allowLoopback);

std::optional<Failure> classify(const End& end, const Candidate& candidate, std::optional<bool> usedTunnel);
std::optional<Failure> worst(const std::vector<Failure>& failures);

// Where pairing by a typed code is tried when a running stream's Mac is no home target: the first
// of the Mac's ordered addresses on an own IPv4 network, else the first; nothing without addresses.
std::optional<std::string> overlayAddress(const std::vector<MacAddress>& addresses, int remotePort,
                                          const std::vector<IPv4Network>& localIPv4);

} // namespace tovi::RemoteDialPolicy
