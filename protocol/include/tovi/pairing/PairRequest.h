#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// The device's one message of the pairing exchange (kind pairRequest).
struct PairRequest {
    static constexpr std::int64_t version = 1;
    static constexpr std::string_view qr = "qr";         // secret from a pairing link
    static constexpr std::string_view code = "code";     // typed code
    static constexpr std::string_view ask = "ask";       // ask the Mac to show a code
    static constexpr std::string_view cancel = "cancel"; // withdraw an ask

    std::int64_t v = version;
    std::string method;
    std::string proof; // Base64URL of the device proof; empty without a key
    std::string name;
    std::optional<std::string> model;
    std::optional<bool> cable; // absent when the device does not say

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("v", &PairRequest::v),         Wire::field("method", &PairRequest::method),
                          Wire::field("proof", &PairRequest::proof), Wire::field("name", &PairRequest::name),
                          Wire::field("model", &PairRequest::model), Wire::field("cable", &PairRequest::cable)};
    }
    bool operator==(const PairRequest&) const = default;
};

} // namespace tovi
