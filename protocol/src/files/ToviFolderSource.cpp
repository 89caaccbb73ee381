/*
 * Walks a folder tree one entry per call, parents before their contents, without following links.
 * open() puts the root stream on a stack; next() reads from the top stream, pushes a subfolder
 * when it meets one and pops a stream once it is exhausted. The caller gets an Entry with an open
 * handle for a file, an Entry with an empty handle for a folder, an error, or monostate at the
 * end. The type is read before and after opening, so an entry swapped in between is refused.
 */
#include "tovi/files/ToviFolderSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/ChannelPaths.h"
#include "tovi/files/ToviFileRules.h"

namespace tovi {

namespace {

constexpr std::size_t entryNameLimit = 1024;

} // namespace

ToviFolderSource::Opened ToviFolderSource::open(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // With O_DIRECTORY a link reports ENOTDIR; say what it is.
        int error = errno;
        struct stat status {};
        if (error == ENOTDIR && ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) error = ELOOP;
        return ToviFileError::posix(error);
    }
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        const int error = errno;
        ::close(fd);
        return ToviFileError::posix(error);
    }
    std::unique_ptr<ToviFolderSource> source(new ToviFolderSource());
    // The root's path is empty, so the component lists in entries are relative to the opened
    // folder.
    source->directories_.push_back(Directory{std::unique_ptr<DIR, CloseDir>(stream), {}});
    return source;
}

ToviFolderSource::Step ToviFolderSource::next() {
    while (!directories_.empty()) {
        auto& directory = directories_.back();
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // must be cleared first.
        errno = 0;
        const dirent* entry = ::readdir(directory.stream.get());
        if (!entry) {
            if (errno != 0) return ToviFileError::posix(errno);
            directories_.pop_back();
            continue;
        }
        const std::string name(entry->d_name, ::strnlen(entry->d_name, entryNameLimit));
        if (name == "." || name == "..") continue;
        // Invalid UTF-8 fails the entry-path rule too.
        auto components = directory.path;
        components.push_back(name);
        if (!valid(components)) return ToviFileError::invalidFileName();

        // Working from the parent's descriptor keeps the lookup in the folder being read, even if
        // its path is renamed meanwhile.
        const int parent = ::dirfd(directory.stream.get());
        struct stat listed {};
        if (::fstatat(parent, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0) return ToviFileError::posix(errno);
        const auto type = listed.st_mode & S_IFMT;
        if (type != S_IFDIR && type != S_IFREG) {
            return ToviFileError::unsupportedFeature("此資料夾包含無法傳送的連結或特殊檔案：" +
                                                     ChannelPaths::joined(components));
        }

        // O_NONBLOCK: a pipe swapped in after the status read must not hang the open.
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return ToviFileError::posix(errno);
        FileHandle handle(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || (opened.st_mode & S_IFMT) != type) return ToviFileError::fileRead();

        if (type == S_IFREG) {
            // Reads of a regular file ignore O_NONBLOCK, but clear it so the handle is plain.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return Entry{std::move(components), std::move(handle), static_cast<std::int64_t>(opened.st_size)};
        }
        DIR* stream = ::fdopendir(fd);
        if (!stream) return ToviFileError::posix(errno); // the handle closes the descriptor
        // The stream owns the descriptor from here on; without the release it would be closed
        // twice.
        handle.release();
        // The push may move the stack's storage, so the directory reference must not be used after
        // it. The components are copied here because the entry returned next takes the original.
        directories_.push_back(Directory{std::unique_ptr<DIR, CloseDir>(stream), components});
        return Entry{std::move(components), FileHandle(), 0};
    }
    return std::monostate{};
}

bool ToviFolderSource::valid(const std::vector<std::string>& components) {
    return ToviFileRules::validComponents(components);
}

} // namespace tovi
