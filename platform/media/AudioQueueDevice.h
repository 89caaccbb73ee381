#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <QIODevice>

namespace tovi {

// The pull-mode source of a sound output: a queue of float buffers that the sink reads from.
// A buffer counts as played once the sink has read all of it; when the queue runs dry the sink
// reads silence, so the stream never underruns and a new buffer starts at once.
class AudioQueueDevice final : public QIODevice {
public:
    using Played = std::function<void()>;

    void push(std::vector<float> samples, Played played);
    // Forgets every queued buffer, reporting each as played.
    void clear();
    std::size_t queuedBuffers() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Buffer {
        std::vector<float> samples;
        std::size_t readBytes = 0;
        Played played;
    };
    mutable std::mutex mutex_;
    std::deque<Buffer> queue_;
};

} // namespace tovi
