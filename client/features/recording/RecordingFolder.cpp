/*
 * Looks after the places and names of recordings: the private folder they are written in, the
 * unique name a new one gets, the readable name it is offered under, and the path a save dialog's
 * answer stands for. The functions share no state. The recording time read from a file is meant to
 * feed the readable name.
 */
#include "RecordingFolder.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include <QUrl>
#include <QUuid>

namespace tovi {

std::optional<std::filesystem::path> ownPrivateFolder(const std::filesystem::path& folder, std::string* error) {
    auto fail = [error](std::string text) -> std::optional<std::filesystem::path> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    if (folder.empty()) return fail("no cache folder");
    std::error_code code;
    // The error is not looked at here: if a parent is still missing, the mkdir below fails and
    // reports it.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), code);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + folder.string() + ": " + std::strerror(errno));
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the directory test below.
    if (::lstat(folder.c_str(), &info) != 0) return fail("cannot read " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail(folder.string() + " is not a folder of this account");
    // Tightens a folder that already existed with wider access, and restores owner bits that the
    // umask took from a new one.
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return fail("cannot protect " + folder.string() + ": " + std::strerror(errno));
    return folder;
}

std::filesystem::path freshMovieName(const std::filesystem::path& folder) {
    const auto uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return folder / ("Tovi-" + uuid + ".mov");
}

std::string readableMovieName(std::filesystem::file_time_type recorded) {
    const auto since = std::chrono::file_clock::to_sys(recorded);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(since));
    std::tm local {};
    ::localtime_r(&seconds, &local);
    // The formatted time takes 19 characters and a terminator for a four-digit year.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return std::string("Tovi 錄影 ") + text + ".mov";
}

std::filesystem::file_time_type recordedAt(const std::filesystem::path& file) {
    struct statx info {};
    // A file system that keeps no birth times leaves the mask bit unset even though the call
    // succeeds; the last write time serves then, and the present moment if that cannot be read
    // either.
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME)) {
        const auto born = std::chrono::system_clock::time_point(std::chrono::seconds(info.stx_btime.tv_sec)
                                                               + std::chrono::nanoseconds(info.stx_btime.tv_nsec));
        return std::chrono::file_clock::from_sys(std::chrono::time_point_cast<std::chrono::file_clock::duration>(born));
    }
    std::error_code code;
    const auto written = std::filesystem::last_write_time(file, code);
    return code ? std::filesystem::file_time_type::clock::now() : written;
}

std::optional<std::filesystem::path> typedDestination(const std::string& url, const std::filesystem::path& home) {
    const QString text = QString::fromStdString(url).trimmed();
    if (text.isEmpty()) return std::nullopt;
    QString path;
    if (text.startsWith('/') || text.startsWith('~')) {
        path = text;
    } else {
        const QUrl parsed(text);
        if (!parsed.isLocalFile()) return std::nullopt;
        path = parsed.toLocalFile();
    }
    // A whole path typed into the name field, joined to the shown folder by the dialog.
    if (const auto joined = path.lastIndexOf(QStringLiteral("//")); joined >= 0) path = path.mid(joined + 1);
    // "/home/me/Videos/~/x.mov" is cut to "~/x.mov", which becomes "/home/me/x.mov" when home is
    // "/home/me".
    if (const auto tilde = path.indexOf(QStringLiteral("/~/")); tilde >= 0) path = path.mid(tilde + 1);
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = QString::fromStdString(home.string()) + path.mid(1);
    // Stops forms that were not expanded, such as "~other/x.mov".
    if (!path.startsWith('/')) return std::nullopt;
    return std::filesystem::path(path.toStdString()).lexically_normal();
}

} // namespace tovi
