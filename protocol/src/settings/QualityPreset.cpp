/*
 * Turns bitrates into the names shown for them. A preset's value is its bitrate in bits per
 * second, so `fromRawValue` finds a preset by exact match, and the functions taking a bitrate fall
 * back to a figure in Mbps when there is none.
 */
#include "tovi/settings/QualityPreset.h"

#include <charconv>
#include <cmath>

#include "tovi/settings/SettingsChoices.h"

namespace tovi {

namespace {

constexpr std::string_view emDashSpaced = " \u2014 ";
constexpr std::string_view middleDotSpaced = " \u00B7 ";

} // namespace

std::optional<QualityPreset> QualityPreset::fromRawValue(std::int64_t rawValue) {
    for (const auto preset : allCases) {
        if (preset == rawValue) return QualityPreset(preset);
    }
    return std::nullopt;
}

std::string QualityPreset::name() const {
    switch (value_) {
    case low: return "Low";
    case efficient: return "Efficient";
    case balanced: return "Balanced";
    case high: return "High";
    case pro: return "Pro";
    case ultra: return "Ultra";
    case extreme: return "Extreme";
    }
    // Reached only if the value matches none of the cases.
    return {};
}

std::string QualityPreset::title() const {
    // Whole megabits only; the integer division would drop a fraction.
    return name() + std::string(emDashSpaced) + std::to_string(value_ / 1'000'000) + " Mbps";
}

std::string QualityPreset::mbps(std::int64_t bitrate) {
    // 12,000,000 gives "12" without a decimal, while 12,500,000 goes on to give "12.5".
    if (bitrate % 1'000'000 == 0) return std::to_string(bitrate / 1'000'000);
    // Fixed notation, one decimal, the exact binary value rounded to nearest as "%.1f" does in the
    // "C" locale, whatever locale the program runs in.
    const double megabits = static_cast<double>(bitrate) / 1'000'000.0;
    // A 64-bit bitrate over a million has at most 13 digits before the point, so sign, point and
    // decimal fit easily and the conversion cannot run out of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, megabits, std::chars_format::fixed, 1);
    // `to_chars` writes no terminating null, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

std::string QualityPreset::name(std::int64_t forBitrate) {
    if (const auto preset = fromRawValue(forBitrate)) return preset->name();
    return mbps(forBitrate) + " Mbps";
}

std::string QualityPreset::title(std::int64_t forBitrate) {
    if (const auto preset = fromRawValue(forBitrate)) return preset->title();
    return "Custom" + std::string(emDashSpaced) + mbps(forBitrate) + " Mbps";
}

std::string QualityPreset::shortTitle(std::int64_t bitrate, double captureScale) {
    // A scale that is not a number counts as standard.
    const char* detail = captureScale >= 1.5 ? "Retina" : "Standard";
    return name(bitrate) + std::string(middleDotSpaced) + detail;
}

std::string QualityPreset::fastLinkNote() {
    // The names come from the presets, so the note follows if one is renamed.
    return QualityPreset(ultra).name() + " and " + QualityPreset(extreme).name() +
           " need the USB cable or very fast Wi\u2011Fi; if the picture lags, step down.";
}

std::vector<std::int64_t> SettingsChoices::bitrate() {
    std::vector<std::int64_t> rates;
    rates.reserve(QualityPreset::allCases.size());
    for (const auto preset : QualityPreset::allCases) rates.push_back(preset);
    return rates;
}

} // namespace tovi
