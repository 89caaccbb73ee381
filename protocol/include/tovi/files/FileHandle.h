#pragma once

// An open file descriptor that closes itself. Every operation reports an errno value (0 for
// success) instead of raising.

#include <cstddef>
#include <cstdint>

#include "tovi/core/Bytes.h"

namespace tovi {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();

    // Reads up to `limit` bytes at the current position into `out` (replacing its content); fewer
    // only at the end of the file, none at its end.
    int read(std::size_t limit, Bytes& out);
    // Writes all of `bytes` at the current position.
    int write(ByteView bytes);
    // Starts writing `length` bytes from `offset` back to the disk without waiting for them, so
    // a later fdatasync has less left to do. Advisory: nothing is reported.
    void startWriteback(std::int64_t offset, std::int64_t length) const;
    // Closes and reports the close's error; the handle is empty afterwards either way.
    int close();
    // Closes, ignoring errors.
    void reset();

private:
    int fd_ = -1;
};

} // namespace tovi
