/*
 * Hands short texts over through files in a folder that only this user may enter. container()
 * finds or makes the folder, write() puts a whole text in place with one rename, and take() reads
 * a text once and deletes its file. Failures come back as false or an absent value.
 */
#include "tovi/mirror/ToviMirrorFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tovi/mirror/ToviMirrorInvite.h"

namespace tovi::ToviMirrorFiles {

namespace {

constexpr std::size_t maxFileBytes = 64 * 1024;

// `folder` exists (made 0700 when missing), is a real folder of this user, and only the user
// may enter it.
bool isPrivateFolder(const std::filesystem::path& folder) {
    // Making the folder first and accepting EEXIST leaves no gap between a check and the creation.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat sees a symbolic link as a link, so it fails the folder test instead of being followed.
    if (::lstat(folder.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    // The mask picks the group and other bits: 0755 leaves 0055 and is reset to 0700.
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

bool writeAll(int fd, std::string_view text) {
    // write() may take only part of the text, so the loop goes on with the rest.
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> container() {
    std::filesystem::path base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        base = runtime;
    } else {
        // /tmp is shared by all users, so the name carries the user id and the folder is checked
        // before anything goes inside.
        base = "/tmp/velnor-tovi-" + std::to_string(::getuid());
        if (!isPrivateFolder(base)) return std::nullopt;
    }
    auto folder = base / ToviMirrorInvite::group;
    if (!isPrivateFolder(folder)) return std::nullopt;
    return folder;
}

bool write(const std::filesystem::path& file, std::string_view text) {
    auto temporary = file;
    // The temporary file sits beside the target, because rename() replaces a file in one step only
    // within a file system.
    temporary += ".XXXXXX";
    std::string name = temporary.string();
    // mkstemp makes the file 0600 and never follows an existing name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    const bool written = writeAll(fd, text) && ::fchmod(fd, 0600) == 0;
    // close() can report a late write error, so it comes before the rename.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(name.c_str(), file.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> take(const std::filesystem::path& file) {
    // O_NONBLOCK keeps open() from waiting on a pipe, which the regular-file test then refuses.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        static_cast<std::size_t>(info.st_size) <= maxFileBytes) {
        std::string read;
        std::array<char, 4096> buffer;
        bool ok = true;
        while (true) {
            const auto got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ok = false;
            if (got <= 0) break;
            read.append(buffer.data(), static_cast<std::size_t>(got));
            // The file can grow after fstat(), so the limit is checked again while reading.
            if (read.size() > maxFileBytes) {
                ok = false;
                break;
            }
        }
        if (ok) text = std::move(read);
    }
    ::close(fd);
    // The file carries a key: it goes once it has been read.
    if (text) ::unlink(file.c_str());
    return text;
}

} // namespace tovi::ToviMirrorFiles
