#pragma once

// The fields of a saved Mac that finding and dialling read. A stand-in until the saved-Macs store
// lands: the same names and meanings as that record, only the fields used here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/pairing/MacAddress.h"

namespace tovi {

struct SavedMac {
    std::string macID;
    std::string fingerprint;    // Base64URL of the 32-byte key fingerprint: the pin
    std::string name;           // the Mac's own name
    std::string recognitionKey; // Base64URL of the 32-byte Bonjour recognition key
    std::int64_t remotePort = 7455;
    std::vector<MacAddress> addresses;
    std::optional<std::vector<MacAddress>> typedAddresses;
    std::optional<std::string> bonjourName;
    std::optional<std::string> lastWorked; // candidate key, host "|" port
    double pairedAt = 0;                   // seconds since 1970
    std::optional<double> lastConnectedAt;
    std::optional<bool> homeTLS;
    std::optional<bool> revoked;
    std::optional<bool> newKey;
    std::optional<std::string> nickname;

    // The pin, only when it decodes to exactly 32 bytes.
    std::optional<Bytes> fingerprintData() const;
    bool operator==(const SavedMac&) const = default;
};

} // namespace tovi
