#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "tovi/core/Wire.h"

namespace tovi {

// Where the Mac's own pointer is (kind macPointer), in picture fractions. Every field may be
// absent.
struct MacPointer {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<bool> inside;       // over the streamed picture
    std::optional<std::int64_t> seen; // input messages of this session the host had received

    // (x, y) when the pointer is inside and both are present and finite.
    std::optional<std::pair<double, double>> position() const;

    // Four decimal places, halves away from zero; the host rounds what it reports.
    static double rounded(double value);

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("x", &MacPointer::x), Wire::field("y", &MacPointer::y),
                          Wire::field("inside", &MacPointer::inside), Wire::field("seen", &MacPointer::seen)};
    }
    bool operator==(const MacPointer&) const = default;
};

} // namespace tovi
