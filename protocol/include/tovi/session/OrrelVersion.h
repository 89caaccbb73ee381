#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// A dotted version number, most significant component first, never with a trailing zero
// component: 1, 1.0 and 1.0.0 are one value. No components is version zero.
class OrrelVersion {
public:
    OrrelVersion() = default;
    // Drops trailing zero components.
    explicit OrrelVersion(std::vector<std::int64_t> components);

    // Forgiving: white space around, a leading "v" or "V", and anything after the leading run of
    // digits and dots are ignored ("1.4.2 (87)", "1.4.2-beta" read as 1.4.2); trailing dots are
    // dropped. Nothing for empty pieces, more than 8 pieces or a piece over 9 digits.
    static std::optional<OrrelVersion> parse(std::string_view text);

    static OrrelVersion zero() { return {}; }

    const std::vector<std::int64_t>& components() const { return components_; }

    // At least two components: "0.0", "2.0", "1.2.3".
    std::string description() const;

    // Component by component, a missing component counting as 0.
    std::strong_ordering operator<=>(const OrrelVersion& other) const;
    bool operator==(const OrrelVersion& other) const { return components_ == other.components_; }

private:
    std::vector<std::int64_t> components_;
};

} // namespace tovi

template <>
struct std::hash<tovi::OrrelVersion> {
    std::size_t operator()(const tovi::OrrelVersion& version) const noexcept {
        std::size_t seed = 0;
        for (const auto component : version.components())
            seed ^= std::hash<std::int64_t>{}(component) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
