/*
 * Moves a file's bytes from a reading thread to the main thread through one shared queue. run
 * fills ready and posts a pump for each chunk; pump empties it through the caller's steps and
 * wakes run when there is room. Both sides hold the Shared block by shared pointer, so tasks still
 * posted after the reader is destroyed find it alive and see stopped.
 */
#include "session/BrowserUploadReader.h"

#include <algorithm>

#include "tovi/files/FileHandle.h"
#include "tovi/files/ToviFileBrowserLimits.h"

namespace tovi {

bool BrowserUploadReader::stoppedNow(Shared& shared) {
    std::lock_guard lock(shared.mutex);
    return shared.stopped;
}

BrowserUploadReader::BrowserUploadReader(std::shared_ptr<Scheduler> main, int fd, std::uint64_t size, Steps steps)
    : main_(std::move(main)), steps_(std::move(steps)) {
    // Started in the body, once every member the thread uses has been built.
    thread_ = std::thread([this, fd, size] { run(fd, size); });
}

BrowserUploadReader::~BrowserUploadReader() {
    // Must come before the join: the thread may be waiting for room that only the main thread can
    // make.
    stop();
    if (thread_.joinable()) thread_.join();
}

void BrowserUploadReader::stop() {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    shared_->wake.notify_all();
}

std::size_t BrowserUploadReader::mostWaiting() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->mostWaiting;
}

void BrowserUploadReader::pump(const std::weak_ptr<Scheduler>& main, const std::shared_ptr<Shared>& shared,
                               const Steps& steps, bool retry) {
    {
        std::lock_guard lock(shared->mutex);
        if (retry) shared->retrying = false;
        else if (shared->retrying) return; // the armed retry sends in order
    }
    for (;;) {
        std::pair<std::uint64_t, Bytes> next;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stopped) shared->ready.clear();
            // This wake also releases run when it waits for the queue to empty before finishing.
            if (shared->ready.empty()) return shared->wake.notify_all();
        }
        if (!steps.clear()) {
            auto queue = main.lock();
            if (!queue) return;
            std::lock_guard lock(shared->mutex);
            // While this is set, pumps posted for newer chunks return at once, so only one retry
            // is pending at a time.
            shared->retrying = true;
            queue->after(Seconds(retryDelay), [main, shared, steps] { pump(main, shared, steps, true); });
            return;
        }
        {
            std::lock_guard lock(shared->mutex);
            next = std::move(shared->ready.front());
            shared->ready.pop_front();
        }
        // Called without the lock, so the callback may itself call stop, which takes the same
        // mutex.
        const bool going = steps.chunk(next.first, std::move(next.second));
        std::lock_guard lock(shared->mutex);
        // The next turn of the loop then clears what is left and wakes the reader, which sees the
        // flag and ends.
        if (!going) shared->stopped = true;
        shared->wake.notify_all();
    }
}

void BrowserUploadReader::run(int fd, std::uint64_t size) {
    FileHandle file(fd);
    auto shared = shared_;
    // The steps are copied into each posted task: the reader object may be gone when it runs.
    auto steps = steps_;
    std::uint64_t offset = 0;
    while (offset < size) {
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopped || shared->ready.size() < chunksInFlight; });
            if (shared->stopped) return;
        }
        Bytes chunk;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ToviFileBrowserLimits::maxChunkBytes, size - offset));
        if (file.read(want, chunk) != 0 || chunk.empty()) break;
        {
            std::lock_guard lock(shared->mutex);
            shared->ready.emplace_back(offset, std::move(chunk));
            shared->mostWaiting = std::max(shared->mostWaiting, shared->ready.size());
            // Taken from the queued entry because chunk has been moved from, and under the lock
            // because pump may pop that entry right after.
            offset += shared->ready.back().second.size();
        }
        main_->post([main = std::weak_ptr<Scheduler>(main_), shared, steps] { pump(main, shared, steps, false); });
    }
    {
        // The finish goes after every chunk, also after one held back for the queue.
        std::unique_lock lock(shared->mutex);
        shared->wake.wait(lock, [&] { return shared->stopped || shared->ready.empty(); });
        if (shared->stopped) return;
    }
    main_->post([shared, steps] {
        // Checked again, since a stop may arrive between the post and this task.
        if (!stoppedNow(*shared)) steps.finish();
    });
}

} // namespace tovi
