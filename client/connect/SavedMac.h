#pragma once

// The fields of a saved Mac that dialling reads. The saved-Mac store keeps the whole record.

#include <optional>
#include <string>

namespace tovi {

struct SavedMac {
    std::string macID;
    std::string fingerprint; // URL-safe Base64 of the Mac's 32-byte key fingerprint
    std::string name;
    std::optional<bool> revoked;
    std::optional<bool> newKey;
    bool operator==(const SavedMac&) const = default;
};

} // namespace tovi
