#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// The Mac's answer to a pairing request (kind pairResult).
struct PairResult {
    // Reasons of a refusal.
    static constexpr std::string_view code = "code"; // wrong code; triesLeft says how many remain
    static constexpr std::string_view closed = "closed";
    static constexpr std::string_view expired = "expired";
    static constexpr std::string_view stopped = "stopped";
    static constexpr std::string_view busy = "busy";
    static constexpr std::string_view shown = "shown"; // the Mac now shows a code for this device
    static constexpr std::string_view openOnMac = "openOnMac";
    static constexpr std::string_view locked = "locked";
    static constexpr std::array<std::string_view, 8> knownReasons{code, closed, expired, stopped, busy, shown, openOnMac, locked};
    // The method of an acceptance over the cable without a proof.
    static constexpr std::string_view cable = "cable";
    static constexpr std::size_t messageLimit = 300;

    bool ok = false;
    std::optional<std::string> proof;          // Base64URL of the Mac proof
    std::optional<std::string> macID;
    std::optional<std::string> name;
    std::optional<std::string> recognitionKey; // Base64URL of 32 bytes
    std::optional<std::string> reason;
    std::optional<std::int64_t> triesLeft;
    std::optional<double> retryAfter; // seconds
    std::optional<std::string> method;
    std::optional<std::string> message;

    // The Mac's own cleaned words for a refusal whose reason is unknown or missing; absent for
    // acceptances, known reasons and messages that clean to nothing.
    std::optional<std::string> unknownReasonMessage() const;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("ok", &PairResult::ok),
                          Wire::field("proof", &PairResult::proof),
                          Wire::field("macID", &PairResult::macID),
                          Wire::field("name", &PairResult::name),
                          Wire::field("recognitionKey", &PairResult::recognitionKey),
                          Wire::field("reason", &PairResult::reason),
                          Wire::field("triesLeft", &PairResult::triesLeft),
                          Wire::field("retryAfter", &PairResult::retryAfter),
                          Wire::field("method", &PairResult::method),
                          Wire::field("message", &PairResult::message)};
    }
    bool operator==(const PairResult&) const = default;
};

} // namespace tovi
