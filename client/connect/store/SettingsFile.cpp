#include "connect/store/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tovi::SettingsFile {

bool usable(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (error || status.type() != std::filesystem::file_type::regular) return false;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size <= sizeLimit;
}

bool setAsideIfUnusable(const std::string& path) {
    if (usable(path)) return true;
    // A folder reads as nothing and fails every write, which the store reports: it stays.
    std::error_code folder;
    if (std::filesystem::is_directory(path, folder)) return true;
    for (int slot = 1; slot <= 64; ++slot) {
        const std::string aside = path + ".unusable" + (slot > 1 ? "." + std::to_string(slot) : std::string());
        std::error_code error;
        if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found) continue;
        // The link or the file itself moves; a FIFO is never opened.
        std::filesystem::rename(path, aside, error);
        if (!error) {
            // What it held stays as private as the settings file it was.
            struct stat info {};
            if (::lstat(aside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(aside.c_str(), 0600);
            std::printf("settings: %s is not a settings file; kept as %s\n", path.c_str(), aside.c_str());
            return usable(path);
        }
        break;
    }
    std::printf("settings: %s is not a settings file and could not be moved aside\n", path.c_str());
    return false;
}

namespace {

// Takes group and other access away from what we own.
bool narrow(const std::string& path, const struct stat& info, mode_t mode) {
    if ((info.st_mode & 077) == 0) return true;
    if (info.st_uid != ::geteuid()) return false;
    return ::chmod(path.c_str(), mode) == 0;
}

} // namespace

bool secure(const std::string& path, bool ownFolder) {
    const std::filesystem::path file(path);
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) return false;
        std::error_code error;
        if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            std::printf("settings: the folder %s could not be made\n", folder.c_str());
            return false;
        }
    } else if (ownFolder && S_ISDIR(info.st_mode) && !narrow(folder, info, 0700)) {
        std::printf("settings: the folder %s stays open to other users\n", folder.c_str());
    }
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return false;
        if (narrow(path, info, 0600)) return true;
        std::printf("settings: %s stays readable by other users\n", path.c_str());
        return false;
    }
    if (errno != ENOENT) return false;
    // An empty file reads as no settings; the settings objects keep its mode when they replace it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false; // made meanwhile, or a link to nowhere: left as it is
    ::close(fd);
    return true;
}

} // namespace tovi::SettingsFile
