/*
 * Measures how long pictures spend in each stage on their way to a Qt Quick window. The stream's
 * hook opens a record when a picture is taken, the end of rendering stamps it, and the swap closes
 * it and, while recording, keeps its durations. One mutex guards all of this, as the stamps can
 * come from the render thread while another thread starts, stops or reads. Callers start
 * recording, stop, then ask for the summary.
 */
#pragma once

// The path of every drawn picture through the app's video item, stage by stage: waiting to be
// decoded (admission to decode start), decoding, waiting in the newest-wins slot for the render
// thread, upload and draw (the scene graph's render), and presenting (the swap). Stamps come from
// the stream's hooks and the window's render-thread signals.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <QQuickWindow>

#include "video/VideoStream.h"

namespace tovi::bench {

// The hook and both connections capture this object and are not undone here, so it must outlive
// their last call.
class DrawTimeline {
public:
    DrawTimeline(QQuickWindow& window, VideoStream& stream) {
        stream.onTaken = [this](const VideoPicture& picture) {
            std::lock_guard guard(lock_);
            // The end of decoding is derived from start plus decode time. A picture taken before
            // the last one was swapped replaces it, and the earlier one leaves no sample.
            taken_ = Taken{picture.receivedAt, picture.startedAt, picture.startedAt + picture.decodeTime,
                           picture.handedAt, uptime()};
        };
        // Direct connections run in the emitting thread, so the stamp is taken at the signal; a
        // queued call would add the wait for the window's thread.
        QObject::connect(
            &window, &QQuickWindow::afterRendering, &window,
            [this] {
                std::lock_guard guard(lock_);
                if (taken_)
                    rendered_ = uptime();
            },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                std::lock_guard guard(lock_);
                // Counts every swap, also those without a new picture or outside recording.
                ++swaps_;
                if (!taken_ || !rendered_)
                    return;
                if (recording_) {
                    const Taken& t = *taken_;
                    const Seconds presented = uptime();
                    // The order must match legend(). The last figure is measured directly, not
                    // summed: the time from decoded to handed is in no stage. Stamps 0, 2, 6, 7,
                    // 9, 12, 16 ms give 2, 4, 2, 3, 4 and 16.
                    samples_.push_back({ms(t.started - t.received), ms(t.decoded - t.started),
                                        ms(t.taken - t.handed), ms(*rendered_ - t.taken), ms(presented - *rendered_),
                                        ms(presented - t.received)});
                }
                // Cleared even when not recording, so a repeated swap of the same picture adds no
                // sample.
                taken_.reset();
                rendered_.reset();
            },
            Qt::DirectConnection);
    }

    static const char* legend() {
        return "waiting to decode | decode | in the slot | upload + draw | present | sink to screen";
    }

    void startRecording() {
        std::lock_guard guard(lock_);
        recording_ = true;
        samples_.clear();
    }
    void stopRecording() {
        std::lock_guard guard(lock_);
        recording_ = false;
    }
    std::uint64_t swaps() const {
        std::lock_guard guard(lock_);
        return swaps_;
    }

    // Median / 95th percentile per stage. Each stage is sorted by itself, so the figures can come
    // from different pictures and need not add up.
    std::string summary() const {
        std::lock_guard guard(lock_);
        std::string out;
        for (std::size_t stage = 0; stage < stages; ++stage) {
            std::vector<double> v;
            for (const auto& s : samples_)
                v.push_back(s[stage]);
            char text[64];
            std::snprintf(text, sizeof text, "%s%.1f / %.1f", stage ? " | " : "", at(v, 0.5), at(v, 0.95));
            out += text;
        }
        return out + " (" + std::to_string(samples_.size()) + " pictures)";
    }

private:
    static constexpr std::size_t stages = 6;
    struct Taken {
        Seconds received, started, decoded, handed, taken;
    };
    static double ms(Seconds s) { return s.count() * 1000.0; }
    static double at(std::vector<double> v, double q) {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        // Nearest rank: of 10 values, 0.5 gives index 4 and 0.95 gives index 9.
        const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
        return v[std::min(index, v.size() - 1)];
    }

    mutable std::mutex lock_;
    std::optional<Taken> taken_;
    std::optional<Seconds> rendered_;
    std::vector<std::array<double, stages>> samples_;
    std::uint64_t swaps_ = 0;
    bool recording_ = false;
};

} // namespace tovi::bench
