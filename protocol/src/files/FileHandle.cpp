/*
 * Owns one file descriptor, with -1 standing for none, and wraps the POSIX calls on it. Ownership
 * leaves through release(), which empties the handle so that the descriptor is not closed twice.
 * Reads and writes carry on after short transfers and interrupts, and report 0 or an errno value.
 */
#include "tovi/files/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tovi {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int FileHandle::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// On success, fewer bytes than limit means that the end of the file was reached.
int FileHandle::read(std::size_t limit, Bytes& out) {
    out.resize(limit);
    std::size_t filled = 0;
    while (filled < limit) {
        const auto got = ::read(fd_, out.data() + filled, limit - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            out.clear();
            return error;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    out.resize(filled);
    return 0;
}

// On failure, part of the bytes may already have been written.
int FileHandle::write(ByteView bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto put = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

// Asks the kernel to start writing the range without waiting; it does not make the data durable.
void FileHandle::startWriteback(std::int64_t offset, std::int64_t length) const {
#ifdef SYNC_FILE_RANGE_WRITE
    if (fd_ >= 0) ::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
}

int FileHandle::close() {
    if (fd_ < 0) return 0;
    const int fd = release();
    // The descriptor is gone after close even when it reports EINTR; never close it twice.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

void FileHandle::reset() {
    if (fd_ >= 0) ::close(release());
}

} // namespace tovi
