#pragma once

// The median and 95th percentile of the latency harnesses' per-picture figures.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovi::bench {

struct Percentiles {
    double p50 = 0, p95 = 0;
};

inline Percentiles percentiles(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size()))) - 1;
        return values[std::min(index, values.size() - 1)];
    };
    return {at(0.50), at(0.95)};
}

} // namespace tovi::bench
