#pragma once

// Reads one file for an upload of the file browser on its own thread and hands its chunks to
// the main thread in file order. At most two chunks wait for the main thread at a time: the
// reader blocks until the main thread has sent one, so a large file never piles up in memory
// and the session's outgoing queue is fed at the pace it drains. Stopping (or destroying the
// reader) ends the thread at its next step; nothing it posted afterwards does anything.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class BrowserUploadReader {
public:
    static constexpr std::size_t chunksInFlight = 2;

    struct Steps {
        // Each runs on the main thread; `chunk` reports whether the upload still runs.
        std::function<bool(std::uint64_t offset, Bytes data)> chunk;
        std::function<void()> finish;
    };

    // Starts reading `size` bytes of the open descriptor `fd` (which it owns).
    BrowserUploadReader(std::shared_ptr<Scheduler> main, int fd, std::uint64_t size, Steps steps);
    ~BrowserUploadReader();
    BrowserUploadReader(const BrowserUploadReader&) = delete;
    BrowserUploadReader& operator=(const BrowserUploadReader&) = delete;

    void stop();
    // The most chunks that ever waited for the main thread at once.
    std::size_t mostWaiting() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::size_t waiting = 0;
        std::size_t mostWaiting = 0;
        bool stopped = false;
    };
    static bool stoppedNow(Shared& shared);
    void run(int fd, std::uint64_t size);

    std::shared_ptr<Scheduler> main_;
    Steps steps_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

} // namespace tovi
