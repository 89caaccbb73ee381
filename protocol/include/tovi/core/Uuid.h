#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// A universally unique identifier. Its text is the canonical 8-4-4-4-12 form, written in upper
// case; parsing accepts either case and nothing else.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random(); // version 4, from the system's secure random source
    static std::optional<Uuid> parse(std::string_view text);
    std::string string() const;

    auto operator<=>(const Uuid&) const = default;
};

} // namespace tovi
