#pragma once

// The link-quality line over the picture: shown while the host reports a slow link and nothing
// covers the picture, kept 2 s after the report clears, announced once per appearance.

#include <optional>
#include <string>

namespace tovi {

struct LinkLine {
    static constexpr double linger = 2.0;

    std::optional<std::string> text;
    bool visible = false;
    std::optional<double> clearedAt; // the caller's clock, seconds
    bool announced = false;

    // `report` is the current line or none; returns the text to announce, if any. The caller
    // calls again after clearedAt + linger for a lingering line to go.
    std::optional<std::string> update(const std::optional<std::string>& report, bool allowed, double now);
    bool operator==(const LinkLine&) const = default;
};

} // namespace tovi
