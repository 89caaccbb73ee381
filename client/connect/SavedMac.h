#pragma once

// One Mac this device has paired with: the pin every later connection is checked against, the key
// that recognises its Bonjour announcements, how to reach it away from home, and the user's own
// additions. Stored as JSON whose keys are exactly the field names; optional fields are left out
// when absent (never null), and the three optional flags tell absent from false.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"
#include "tovi/pairing/MacAddress.h"

namespace tovi {

struct SavedMac {
    // The pairing method words.
    static constexpr std::string_view methodQR = "qr";       // a pairing link, opened or scanned
    static constexpr std::string_view methodCode = "code";   // the 12-digit code the Mac shows
    static constexpr std::string_view methodCable = "cable"; // over a USB or Thunderbolt network link, no code

    std::string macID;          // MacID::make of the fingerprint
    std::string fingerprint;    // Base64URL of the 32-byte key fingerprint: the pin
    std::string name;           // the Mac's own name
    std::string recognitionKey; // Base64URL of the 32-byte Bonjour recognition key
    std::int64_t remotePort = 7455;
    std::vector<MacAddress> addresses;                     // announced by the Mac, for away dials
    std::optional<std::vector<MacAddress>> typedAddresses; // typed by the user while pairing
    double infoIssuedAt = 0;                               // issuedAt of the newest signed description applied
    std::optional<std::string> bonjourName;
    std::optional<std::string> lastWorked; // the away candidate that last connected: host "|" port
    double pairedAt = 0;                   // seconds since 1970
    std::string method;                    // methodQR, methodCode or methodCable
    std::optional<double> lastConnectedAt; // last away connection, seconds since 1970
    std::optional<std::string> lastRoute;  // words for the route of the last away connection
    std::optional<bool> homeTLS;           // seen over TLS on a local network
    std::optional<bool> revoked;           // the Mac has removed this device
    std::optional<bool> newKey;            // the Mac said it has a new key
    std::optional<Uuid> groupID;
    std::optional<std::string> nickname;
    std::optional<std::vector<std::string>> macAddresses; // hardware addresses, for waking the Mac

    // The pin, only when it decodes to exactly 32 bytes.
    std::optional<Bytes> fingerprintData() const;
    // The fingerprint decodes and gives this record's macID.
    bool identityHolds() const;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("macID", &SavedMac::macID),
                          Wire::field("fingerprint", &SavedMac::fingerprint),
                          Wire::field("name", &SavedMac::name),
                          Wire::field("recognitionKey", &SavedMac::recognitionKey),
                          Wire::field("remotePort", &SavedMac::remotePort),
                          Wire::field("addresses", &SavedMac::addresses),
                          Wire::field("typedAddresses", &SavedMac::typedAddresses),
                          Wire::field("infoIssuedAt", &SavedMac::infoIssuedAt),
                          Wire::field("bonjourName", &SavedMac::bonjourName),
                          Wire::field("lastWorked", &SavedMac::lastWorked),
                          Wire::field("pairedAt", &SavedMac::pairedAt),
                          Wire::field("method", &SavedMac::method),
                          Wire::field("lastConnectedAt", &SavedMac::lastConnectedAt),
                          Wire::field("lastRoute", &SavedMac::lastRoute),
                          Wire::field("homeTLS", &SavedMac::homeTLS),
                          Wire::field("revoked", &SavedMac::revoked),
                          Wire::field("newKey", &SavedMac::newKey),
                          Wire::field("groupID", &SavedMac::groupID),
                          Wire::field("nickname", &SavedMac::nickname),
                          Wire::field("macAddresses", &SavedMac::macAddresses)};
    }
    bool operator==(const SavedMac&) const = default;
};

} // namespace tovi
