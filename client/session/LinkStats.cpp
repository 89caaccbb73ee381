/*
 * Reduces a window's samples to a rounded median and maximum, and keeps a short run of round-trip
 * medians from which an away link is marked slow.
 */
#include "session/LinkStats.h"

#include <algorithm>
#include <cmath>

namespace tovi {

std::optional<MedianMax> MedianMax::of(std::vector<double> samples) {
    if (samples.empty()) return std::nullopt;
    std::sort(samples.begin(), samples.end());
    const auto n = samples.size();
    // An even count averages the middle pair: 10, 20, 30 and 41 give 25.
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return MedianMax{static_cast<std::int64_t>(std::round(median)), static_cast<std::int64_t>(std::round(samples.back()))};
}

bool LinkHistory::isSlowLink(const std::vector<std::int64_t>& medians) {
    if (medians.size() < kept) return false;
    std::vector<std::int64_t> last(medians.end() - kept, medians.end());
    std::sort(last.begin(), last.end());
    // Medians of 100, 260, 300, 90 and 270 sort to a middle value of 260, which is slow; one or
    // two spikes among five cannot do that.
    return last[kept / 2] > slowMedianMs;
}

bool LinkHistory::add(const LinkStats& stats, bool away) {
    latest_ = stats;
    if (stats.rtt) {
        lastRttMaxMs_ = stats.rtt->max;
        recentRttMedians_.push_back(stats.rtt->median);
        if (recentRttMedians_.size() > kept) recentRttMedians_.erase(recentRttMedians_.begin());
    }
    // At home the mark is always off, so coming home clears it with the next window, even one
    // without round trips.
    const bool slow = away && isSlowLink(recentRttMedians_);
    if (slow == slowLink_) return false;
    slowLink_ = slow;
    return true;
}

void LinkHistory::clear() { *this = LinkHistory{}; }

} // namespace tovi
