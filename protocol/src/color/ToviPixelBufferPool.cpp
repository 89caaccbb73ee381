/*
 * Hands out pixel buffers of one format and size, reusing their memory and limiting how many are
 * out at once. take picks a returned surface or allocates a new one, and the buffer's deleter puts
 * the surface back. Pool and deleters share the State, so buffers may be released after the pool
 * is gone and from other threads.
 */
#include "tovi/color/ToviPixelBufferPool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace tovi {

namespace {

struct Surface {
    std::uint8_t* memory = nullptr;
    std::uint32_t id = 0;
};

// Ids start at 1 and come from one counter for all pools of the process. A surface keeps its id
// through reuse, so a caller can recognise memory it has seen before.
std::uint32_t nextSurfaceID() {
    static std::atomic<std::uint32_t> counter{0};
    return ++counter;
}

} // namespace

struct ToviPixelBufferPool::State {
    ToviPixelFormat format;
    int width;
    int height;
    std::size_t maxOutstanding;
    std::vector<ToviPixelBuffer::Plane> planes; // layout, without addresses
    std::size_t totalBytes = 0;

    std::mutex lock;
    std::vector<Surface> free; // guarded by lock
    std::size_t outstanding = 0; // guarded by lock

    State(ToviPixelFormat format, int width, int height, std::size_t maxOutstanding)
        : format(format), width(width), height(height), maxOutstanding(maxOutstanding) {}

    void giveBack(Surface surface) {
        std::lock_guard guard(lock);
        free.push_back(surface);
        --outstanding;
    }

    // Runs once the pool and its buffers are gone, so each surface is back in free by then.
    ~State() {
        for (const auto& surface : free) std::free(surface.memory);
    }
};

ToviPixelBufferPool::ToviPixelBufferPool(std::shared_ptr<State> state) : state_(std::move(state)) {}

ToviPixelBufferPool::~ToviPixelBufferPool() = default;

std::unique_ptr<ToviPixelBufferPool> ToviPixelBufferPool::make(ToviPixelFormat format, int width, int height,
                                                                std::size_t maxOutstanding) {
    if (width < 1 || height < 1 || maxOutstanding == 0) return nullptr;
    auto state = std::make_shared<State>(format, width, height, maxOutstanding);
    state->planes = ToviPixelBuffer::planeLayout(format, width, height, state->totalBytes);
    return std::unique_ptr<ToviPixelBufferPool>(new ToviPixelBufferPool(std::move(state)));
}

std::shared_ptr<ToviPixelBuffer> ToviPixelBufferPool::take() {
    Surface surface;
    {
        std::lock_guard guard(state_->lock);
        if (state_->outstanding >= state_->maxOutstanding) return nullptr;
        if (!state_->free.empty()) {
            surface = state_->free.back();
            state_->free.pop_back();
        }
        // The place is claimed before the lock is released, so concurrent calls cannot exceed the
        // limit while allocating. A failed allocation gives it back.
        ++state_->outstanding;
    }
    if (!surface.memory) {
        surface.memory = static_cast<std::uint8_t*>(std::aligned_alloc(64, state_->totalBytes));
        if (!surface.memory) {
            std::lock_guard guard(state_->lock);
            --state_->outstanding;
            return nullptr;
        }
        // Only new memory is cleared; a reused surface still holds its previous picture.
        std::memset(surface.memory, 0, state_->totalBytes);
        surface.id = nextSurfaceID();
    }

    auto planes = state_->planes;
    std::uint8_t* at = surface.memory;
    for (auto& plane : planes) {
        plane.data = at;
        at += plane.bytesPerRow * plane.rows;
    }
    // The memory returns to the pool's state, which outlives the pool while buffers are out.
    auto state = state_;
    auto* buffer = new ToviPixelBuffer(state_->format, state_->width, state_->height, std::move(planes), nullptr,
                                       surface.id);
    return std::shared_ptr<ToviPixelBuffer>(buffer, [state, surface](ToviPixelBuffer* released) {
        // The buffer goes first, so the surface is not offered to another caller while a buffer
        // still describes it.
        delete released;
        state->giveBack(surface);
    });
}

std::size_t ToviPixelBufferPool::outstanding() const {
    std::lock_guard guard(state_->lock);
    return state_->outstanding;
}

} // namespace tovi
