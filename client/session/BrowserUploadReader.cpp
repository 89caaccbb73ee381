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
    thread_ = std::thread([this, fd, size] { run(fd, size); });
}

BrowserUploadReader::~BrowserUploadReader() {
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

void BrowserUploadReader::run(int fd, std::uint64_t size) {
    FileHandle file(fd);
    auto shared = shared_;
    // The steps are copied into each posted task: the reader object may be gone when it runs.
    auto steps = steps_;
    std::uint64_t offset = 0;
    while (offset < size) {
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopped || shared->waiting < chunksInFlight; });
            if (shared->stopped) return;
        }
        Bytes chunk;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ToviFileBrowserLimits::maxChunkBytes, size - offset));
        if (file.read(want, chunk) != 0 || chunk.empty()) break;
        {
            std::lock_guard lock(shared->mutex);
            ++shared->waiting;
            shared->mostWaiting = std::max(shared->mostWaiting, shared->waiting);
        }
        const auto at = offset;
        offset += chunk.size();
        main_->post([shared, steps, at, chunk = std::move(chunk)]() mutable {
            const bool going = !stoppedNow(*shared) && steps.chunk(at, std::move(chunk));
            std::lock_guard lock(shared->mutex);
            --shared->waiting;
            if (!going) shared->stopped = true;
            shared->wake.notify_all();
        });
    }
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopped) return;
    }
    main_->post([shared, steps] {
        if (!stoppedNow(*shared)) steps.finish();
    });
}

} // namespace tovi
