#pragma once

#include <cstddef>
#include <memory>

#include "tovi/color/ToviPixelBuffer.h"

namespace tovi {

// Makes pixel buffers of one format and size and recycles their memory: a buffer's memory goes
// back to the pool when the last reference to the buffer is dropped, and comes out again with the
// same surface identity. At most `maxOutstanding` buffers are out at once; beyond that `take`
// gives nothing rather than waiting. Any thread may take and release buffers; released buffers
// may outlive the pool.
class ToviPixelBufferPool {
public:
    // Nothing for a size below 1 or a limit of 0.
    static std::unique_ptr<ToviPixelBufferPool> make(ToviPixelFormat format, int width, int height,
                                                      std::size_t maxOutstanding);
    ~ToviPixelBufferPool();

    // A buffer with the attachments of a new one (recycled memory keeps its bytes); nothing when
    // `maxOutstanding` buffers are out.
    std::shared_ptr<ToviPixelBuffer> take();

    std::size_t outstanding() const;

    struct State;

private:
    explicit ToviPixelBufferPool(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace tovi
