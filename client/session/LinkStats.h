#pragma once

// One second of link statistics, the median and maximum of a window of samples, and what the
// main thread keeps of the windows (the latest, the recent round-trip medians, the slow mark).

#include <cstdint>
#include <optional>
#include <vector>

namespace tovi {

struct MedianMax {
    std::int64_t median = 0; // milliseconds
    std::int64_t max = 0;
    // None for no samples; halves round away from zero.
    static std::optional<MedianMax> of(std::vector<double> samples);
    bool operator==(const MedianMax&) const = default;
};

struct LinkStats {
    std::int64_t fps = 0;
    double videoMbps = 0;
    std::optional<MedianMax> frameAge;
    std::optional<MedianMax> rtt;
    bool operator==(const LinkStats&) const = default;
};

// The main thread's record of the measured link; cleared by tear-down, kept over path moves.
class LinkHistory {
public:
    static constexpr std::size_t kept = 5;
    static constexpr std::int64_t slowMedianMs = 250;

    // An away link is slow when the median of its last five round-trip medians is above 250 ms.
    static bool isSlowLink(const std::vector<std::int64_t>& medians);

    // Takes one window's statistics; `away` says whether the session runs away from home.
    // Answers whether the slow mark changed.
    bool add(const LinkStats& stats, bool away);
    void clear();

    const std::optional<LinkStats>& latest() const { return latest_; }
    std::optional<std::int64_t> lastRttMaxMs() const { return lastRttMaxMs_; }
    void forgetWorstRtt() { lastRttMaxMs_.reset(); }
    const std::vector<std::int64_t>& recentRttMedians() const { return recentRttMedians_; }
    bool slowLink() const { return slowLink_; }

private:
    std::optional<LinkStats> latest_;
    std::optional<std::int64_t> lastRttMaxMs_;
    std::vector<std::int64_t> recentRttMedians_;
    bool slowLink_ = false;
};

} // namespace tovi
