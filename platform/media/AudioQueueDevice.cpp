/*
 * Turns queued float buffers into one endless byte stream, with zeroes where sound is missing.
 * push() appends, readData() consumes from the front and clear() empties, all under mutex_. The
 * played callbacks run after the lock is released, so they may push or clear themselves.
 */
#include "AudioQueueDevice.h"

#include <algorithm>
#include <cstring>

namespace tovi {

void AudioQueueDevice::push(std::vector<float> samples, Played played) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(samples), 0, std::move(played)});
}

void AudioQueueDevice::clear() {
    std::deque<Buffer> forgotten;
    {
        std::lock_guard lock(mutex_);
        forgotten.swap(queue_);
    }
    // A half-read buffer is reported too, so no callback is lost.
    for (auto& buffer : forgotten)
        if (buffer.played) buffer.played();
}

std::size_t AudioQueueDevice::queuedBuffers() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

qint64 AudioQueueDevice::bytesAvailable() const { return 1 << 20; } // silence never runs out

qint64 AudioQueueDevice::readData(char* data, qint64 maxSize) {
    // A whole number of floats only; the sink asks in whole frames.
    const auto wanted = static_cast<std::size_t>(maxSize) / sizeof(float) * sizeof(float);
    std::size_t filled = 0;
    std::vector<Played> done;
    {
        std::lock_guard lock(mutex_);
        while (filled < wanted && !queue_.empty()) {
            auto& front = queue_.front();
            const std::size_t total = front.samples.size() * sizeof(float);
            const std::size_t take = std::min(wanted - filled, total - front.readBytes);
            std::memcpy(data + filled, reinterpret_cast<const char*>(front.samples.data()) + front.readBytes, take);
            front.readBytes += take;
            filled += take;
            // With 8 bytes wanted, a buffer of 3 floats gives 8 now and its last 4 on the next
            // read, and only then is done. An empty buffer is done at once.
            if (front.readBytes == total) {
                done.push_back(std::move(front.played));
                queue_.pop_front();
            }
        }
    }
    std::memset(data + filled, 0, wanted - filled);
    for (auto& played : done)
        if (played) played();
    return static_cast<qint64>(wanted);
}

} // namespace tovi
