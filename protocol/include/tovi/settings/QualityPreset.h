#pragma once

// The seven named bit rates and their display texts. A bit rate names a preset only when it equals
// the preset's rate exactly; every other rate is custom and written in megabits. Number texts never
// depend on the locale.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tovi {

class QualityPreset {
public:
    enum Case : std::int64_t {
        low = 4'000'000,
        efficient = 8'000'000,
        balanced = 15'000'000,
        high = 25'000'000,
        pro = 40'000'000,
        ultra = 80'000'000,
        extreme = 150'000'000,
    };

    static constexpr std::array<Case, 7> allCases{low, efficient, balanced, high, pro, ultra, extreme};

    constexpr QualityPreset(Case value) : value_(value) {}
    static std::optional<QualityPreset> fromRawValue(std::int64_t rawValue);

    constexpr std::int64_t rawValue() const { return value_; }
    constexpr std::int64_t id() const { return value_; }
    constexpr Case value() const { return value_; }
    std::string name() const;
    // The name, " — " and the whole megabits: "High — 25 Mbps".
    std::string title() const;

    // Bits per second as megabits: "25" for a whole number, else one decimal ("12.5").
    static std::string mbps(std::int64_t bitrate);
    static std::string name(std::int64_t forBitrate);
    static std::string title(std::int64_t forBitrate);
    // "High · Retina", "12.5 Mbps · Standard".
    static std::string shortTitle(std::int64_t bitrate, double captureScale);
    static std::string fastLinkNote();

    constexpr bool operator==(const QualityPreset&) const = default;

private:
    Case value_;
};

} // namespace tovi

template <>
struct std::hash<tovi::QualityPreset> {
    std::size_t operator()(const tovi::QualityPreset& preset) const noexcept {
        return std::hash<std::int64_t>{}(preset.rawValue());
    }
};
