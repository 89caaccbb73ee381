#include "tovi/files/ExclusiveRename.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovi::ExclusiveRename {

int move(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    // EINVAL and ENOSYS (and ENOTSUP on some network file systems) say the flag is not supported.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return fallback(from, to);
    return error;
}

int fallback(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) {
        // Claim the name first; the rename then replaces only that empty folder of ours, and fails
        // when anything was put into it meanwhile.
        if (::mkdir(to.c_str(), 0700) != 0) return errno;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            const int error = errno;
            ::rmdir(to.c_str());
            return error;
        }
        return 0;
    }
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

} // namespace tovi::ExclusiveRename
