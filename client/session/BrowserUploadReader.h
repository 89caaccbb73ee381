#pragma once

// Reads one file for an upload of the file browser on its own thread and hands its chunks to
// the main thread in file order. At most `chunksInFlight` chunks wait for the main thread at a
// time (enough to ride out a busy frame of the window): the reader blocks until the main thread
// has sent one, and the main thread holds the next chunk
// back (trying again every `retryDelay`) while the session's outgoing queue is not `clear`, so a
// large file never piles up in memory and the queue is fed at the pace it drains. Stopping (or
// destroying the reader) ends the thread at its next step; nothing it posted afterwards does
// anything.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class BrowserUploadReader {
public:
    static constexpr std::size_t chunksInFlight = 8;

    struct Steps {
        // Each runs on the main thread; `chunk` reports whether the upload still runs.
        std::function<bool(std::uint64_t offset, Bytes data)> chunk;
        std::function<void()> finish;
        // Whether the outgoing queue takes another chunk now.
        std::function<bool()> clear = [] { return true; };
    };
    static constexpr double retryDelay = 0.002; // seconds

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
        std::deque<std::pair<std::uint64_t, Bytes>> ready; // read, in file order, not yet sent
        std::size_t mostWaiting = 0;
        bool retrying = false; // a retry of the held-back head is armed
        bool stopped = false;
    };
    static bool stoppedNow(Shared& shared);
    // On the main thread: sends the ready chunks in order while the queue is clear; holds the
    // head back and tries again later when it is not.
    static void pump(const std::weak_ptr<Scheduler>& main, const std::shared_ptr<Shared>& shared,
                     const Steps& steps, bool retry);
    void run(int fd, std::uint64_t size);

    std::shared_ptr<Scheduler> main_;
    Steps steps_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

} // namespace tovi
