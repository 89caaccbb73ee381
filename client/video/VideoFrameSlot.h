#pragma once

#include <cstdint>
#include <mutex>

#include "video/VideoPicture.h"

namespace tovi {

// The single slot between the decoder and the renderer: the newest picture wins. A picture not
// yet drawn is replaced by a newer one, so nothing ever queues behind the display.
class VideoFrameSlot {
public:
    struct Counters {
        std::uint64_t handed = 0;   // pictures put into the slot
        std::uint64_t shown = 0;    // taken by the renderer
        std::uint64_t replaced = 0; // overwritten before the renderer took them
        bool operator==(const Counters&) const = default;
    };

    // True when the slot was empty, i.e. the renderer has to be woken.
    bool put(PictureRef picture) {
        std::lock_guard lock(mutex_);
        ++counters_.handed;
        const bool wasEmpty = !pending_;
        if (!wasEmpty)
            ++counters_.replaced;
        pending_ = std::move(picture);
        return wasEmpty;
    }

    PictureRef take() {
        std::lock_guard lock(mutex_);
        if (pending_)
            ++counters_.shown;
        return std::move(pending_);
    }

    // Forgets a picture not yet drawn (counted as replaced: it will never be shown).
    void drop() {
        std::lock_guard lock(mutex_);
        if (pending_)
            ++counters_.replaced;
        pending_.reset();
    }

    // True while a picture waits to be drawn.
    bool pending() const {
        std::lock_guard lock(mutex_);
        return pending_ != nullptr;
    }

    Counters counters() const {
        std::lock_guard lock(mutex_);
        return counters_;
    }

private:
    mutable std::mutex mutex_;
    PictureRef pending_;
    Counters counters_;
};

} // namespace tovi
