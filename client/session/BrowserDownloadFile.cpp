/*
 * Creates the file a download is written to and hands back its path with an open handle. create
 * runs the folder through privateFolder on every call, then builds the file name with safeName.
 */
#include "session/BrowserDownloadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tovi::BrowserDownloadFile {

namespace {

constexpr std::size_t nameLimit = 200;

} // namespace

std::string safeName(const std::string& hostName) {
    std::string name;
    for (unsigned char c : hostName) {
        // Bytes from 0x80 up are kept, so UTF-8 names survive.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) continue;
        name.push_back(static_cast<char>(c));
    }
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
    if (name.size() > nameLimit) {
        // Steps back over UTF-8 continuation bytes: a three-byte character starting at byte 199 is
        // dropped whole and the name ends at 199 bytes.
        std::size_t cut = nameLimit;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name.empty() ? std::string("download") : name;
}

std::filesystem::path defaultFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return std::filesystem::path(cache) / "velnor-tovi" / "browse";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".cache" / "velnor-tovi" / "browse";
}

std::optional<std::filesystem::path> privateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // The error is not read, because a missing parent makes the mkdir below fail.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat info {};
    // lstat looks at the entry itself, so a link to a folder fails the directory test.
    if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0) return std::nullopt;
    return folder;
}

std::optional<Created> create(const std::filesystem::path& folder, const std::string& transferID,
                              const std::string& hostName) {
    auto home = privateFolder(folder);
    if (!home) return std::nullopt;
    // The transfer ID is filtered too, so neither part can add a path component.
    auto path = *home / ("ToviBrowse-" + safeName(transferID) + "-" + safeName(hostName));
    ::unlink(path.c_str());
    // If something takes the name again after the unlink, O_EXCL makes this fail instead of
    // opening it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    return Created{path, FileHandle(fd)};
}

void discard(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace tovi::BrowserDownloadFile
