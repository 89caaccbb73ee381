#pragma once

// What a proven pairing gives the saved-Mac list: the new record's fields, built by the pairing
// flows and stored by whoever keeps the list (PairingRecorder). Field meanings are the saved
// record's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovi/pairing/MacAddress.h"

namespace tovi {

struct PairedMac {
    std::string macID;
    std::string fingerprint;    // Base64URL of the 32-byte key fingerprint: the pin
    std::string name;
    std::string recognitionKey; // Base64URL, as received
    std::int64_t remotePort = 7455;
    std::vector<MacAddress> addresses;
    std::optional<std::vector<MacAddress>> typedAddresses;
    std::optional<std::vector<std::string>> macAddresses;
    double infoIssuedAt = 0;
    std::optional<std::string> bonjourName;
    std::optional<std::string> lastWorked; // candidate key
    double pairedAt = 0;                   // seconds since 1970
    std::string method;                    // "qr", "code" or "cable"
    std::optional<bool> homeTLS;
    bool operator==(const PairedMac&) const = default;
};

// Keeps the saved-Mac list for the pairing flows (main thread).
class PairingRecorder {
public:
    virtual ~PairingRecorder() = default;
    // Adds the record by the list's rules (a Mac already saved keeps its group, nickname and
    // home TLS); `replaces` names a record marked as having a new key that this one succeeds.
    virtual void record(const PairedMac& mac, const std::optional<std::string>& replaces) = 0;
    // The name the list shows for a saved Mac.
    virtual std::string displayName(const std::string& macID) const = 0;
};

} // namespace tovi
