#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/session/ParsedAddress.h"

namespace tovi {

// A pairing link, "velnortovi://pair?v=1&m=…&k=…&s=…&n=…&p=…&a=…": the Mac's identity and
// fingerprint, a one-time secret, its name, its port and up to five addresses to try.
struct PairLink {
    static constexpr std::size_t nameLimit = 64;
    static constexpr std::size_t maxAddresses = 5;

    std::string macID;
    Bytes fingerprint;
    Bytes secret;
    std::string name;
    std::uint16_t port = 0;
    std::vector<ParsedAddress> addresses;

    struct Failure {
        enum class Kind { field, address, notALink, version, macIDMismatch };
        Kind kind = Kind::notALink;
        std::string text; // the field's key letter, or the address text that failed

        static Failure field(std::string key) { return {Kind::field, std::move(key)}; }
        static Failure address(std::string value) { return {Kind::address, std::move(value)}; }
        bool operator==(const Failure&) const = default;
    };

    // Host side. The name is cleaned (at most 64 characters, "Mac" when nothing is left) and the
    // addresses are cut to the first five; the MacID follows from the fingerprint.
    static PairLink make(Bytes fingerprint, Bytes secret, std::string_view name, std::uint16_t port,
                         std::vector<ParsedAddress> addresses);

    // Host side: the link text.
    std::string url() const;

    // Strict, the checks in a fixed order so that the first failure names what is wrong.
    static std::variant<PairLink, Failure> parse(std::string_view text);

    bool operator==(const PairLink&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::PairLink> {
    std::size_t operator()(const tovi::PairLink& link) const;
};
