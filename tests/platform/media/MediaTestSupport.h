#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"

namespace tovi::testing {

// Runs the main scheduler's work in real time until `done` holds or `limit` has passed.
inline bool runUntil(ManualScheduler& main, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        main.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    main.runPending();
    return done();
}

// What a capture delivered: signed 16-bit mono at `rate`. Chunks may come from any thread.
struct Heard {
    explicit Heard(double sampleRate = 16000) : rate(sampleRate) {}
    const double rate;
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::size_t chunks = 0, largest = 0;
    void add(const Bytes& unit) {
        std::lock_guard lock(mutex);
        ++chunks;
        largest = std::max(largest, unit.size() / 2);
        for (std::size_t i = 0; i + 1 < unit.size(); i += 2)
            samples.push_back(static_cast<std::int16_t>(unit[i] | unit[i + 1] << 8));
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    // Loudness and frequency (by rising zero crossings) of the last `n` samples.
    std::pair<double, double> measure(std::size_t n) {
        std::lock_guard lock(mutex);
        n = std::min(n, samples.size());
        const auto* s = samples.data() + samples.size() - n;
        double energy = 0;
        int crossings = 0;
        for (std::size_t i = 0; i < n; ++i) {
            energy += static_cast<double>(s[i]) * s[i];
            if (i && s[i - 1] < 0 && s[i] >= 0) ++crossings;
        }
        return {std::sqrt(energy / std::max<std::size_t>(n, 1)) / 32768.0, crossings * rate / std::max<std::size_t>(n, 1)};
    }
    // Amplitude (0 to 1) of one frequency in the last `n` samples; other sounds on the same
    // sink (other tests play there too) do not count.
    double amplitude(double frequency, std::size_t n) {
        std::lock_guard lock(mutex);
        n = std::min(n, samples.size());
        const auto* s = samples.data() + samples.size() - n;
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
            re += s[i] / 32768.0 * std::cos(phase);
            im += s[i] / 32768.0 * std::sin(phase);
        }
        return n ? 2 * std::hypot(re, im) / static_cast<double>(n) : 0;
    }
};

inline bool soundServer() { return std::getenv("PULSE_SERVER") != nullptr; }

} // namespace tovi::testing
