#pragma once

#include <cstdint>
#include <string>

namespace tovi {

// Why a connection, listener or name lookup failed. POSIX codes are this system's errno values;
// TLS codes are the statuses of TLSStatus.h; DNS codes are those of DNSStatus below.
struct NetworkError {
    enum class Domain { posix, dns, tls };
    Domain domain = Domain::posix;
    std::int32_t code = 0;

    static NetworkError posix(int error) { return {Domain::posix, error}; }
    static NetworkError dns(std::int32_t status) { return {Domain::dns, status}; }
    static NetworkError tls(std::int32_t status) { return {Domain::tls, status}; }

    // "POSIX 111: Connection refused", "TLS -9808", "DNS -65554" — for diagnostic lines.
    std::string description() const;

    bool operator==(const NetworkError&) const = default;
};

namespace DNSStatus {
inline constexpr std::int32_t unknown = -65537;
inline constexpr std::int32_t noSuchRecord = -65554; // the name does not exist or has no address
inline constexpr std::int32_t policyDenied = -65570;
} // namespace DNSStatus

} // namespace tovi
