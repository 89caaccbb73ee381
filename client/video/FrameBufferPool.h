#pragma once

#include <array>
#include <cstddef>
#include <mutex>

extern "C" {
#include <libavutil/buffer.h>
}

struct AVCodecContext;
struct AVFrame;

namespace tovi {

// The decoder's picture buffers. libavcodec's own pool zeroes each new buffer on the thread that
// feeds the decoder, so every page of a new picture is first touched there, one after another: a
// 2160p 4:4:4 10-bit picture is 50 MB, about 45 ms of page faults on one thread, and the stream's
// first few pictures (while the pool grows to what the decoder, the slot and the drawing hold) cost
// three periods each. These buffers come as the kernel gives them (zero pages), so the slice threads
// that decode into a new picture touch its pages in parallel. Recycled buffers hold an older
// picture's samples; the decoder writes every sample of the picture before it hands it out.
//
// `install` before the context is opened; the pool must outlive the context (frames still held
// keep their buffers' pool alive on their own). Formats it cannot lay out (hardware, palettes)
// go to libavcodec's own allocator.
class FrameBufferPool {
public:
    FrameBufferPool() = default;
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool&) = delete;
    FrameBufferPool& operator=(const FrameBufferPool&) = delete;

    void install(AVCodecContext* context);

    // Once the opened context knows its picture format and size: makes the buffers of `pictures`
    // pictures and touches their pages, a picture per thread (faults in separate buffers do not
    // wait for each other), so the stream's first pictures find them ready. Pictures over 64 MB
    // are left to be made when needed. A picture of another layout later lays the pool out again.
    void prepare(AVCodecContext* context, int pictures);

    // Buffers made so far (each plane counts once), for tests and benches.
    int buffersMade() const;

private:
    static int getBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    static AVBufferRef* allocate(void* opaque, size_t size);
    bool layOut(AVCodecContext* context, int format, int width, int height);
    void release();

    mutable std::mutex mutex_;
    int format_ = -1, width_ = 0, height_ = 0;
    std::array<int, 4> linesize_{};
    std::array<std::size_t, 4> planeSizes_{}; // bytes of each plane's buffers
    std::array<AVBufferPool*, 4> planes_{};
    int made_ = 0;
};

} // namespace tovi
