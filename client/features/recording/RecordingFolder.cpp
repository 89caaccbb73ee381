#include "RecordingFolder.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <QUuid>

namespace tovi {

std::optional<std::filesystem::path> ownPrivateFolder(const std::filesystem::path& folder, std::string* error) {
    auto fail = [error](std::string text) -> std::optional<std::filesystem::path> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    if (folder.empty()) return fail("no cache folder");
    std::error_code code;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), code);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + folder.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return fail("cannot read " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail(folder.string() + " is not a folder of this account");
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return fail("cannot protect " + folder.string() + ": " + std::strerror(errno));
    return folder;
}

std::filesystem::path freshMovieName(const std::filesystem::path& folder) {
    const auto uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return folder / ("Tovi-" + uuid + ".mov");
}

} // namespace tovi
