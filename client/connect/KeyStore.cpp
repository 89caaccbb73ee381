/*
 * Fetches the device key from the plug-in or from a key file, reporting both in the plug-in's
 * statuses. The file store creates a key only after a load found no file; other failures are
 * returned as they are, so an existing key is not replaced.
 */
#include "connect/KeyStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tovi/ToviMacPlugin.h"
#include "tovi/identity/RemoteKey.h"

namespace tovi {

std::int32_t PluginKeyStore::call(Mode mode, KeyHandle* key) {
    EVP_PKEY* out = nullptr;
    // A probe passes no place for a key, so `out` stays null.
    const auto status = ToviMacPlugin::callKey(ToviMacPlugin::keyFunction(), static_cast<std::int32_t>(mode),
                                               mode == Mode::probe ? nullptr : &out);
    // Adopted before the status is looked at, so a key handed out along with an error still has an
    // owner.
    auto owned = adoptKey(out);
    if (status == ToviKeyStatusSuccess && key && owned) *key = std::move(owned);
    return status;
}

namespace {

// Reads the whole file into `bytes`; false when it cannot be read.
bool readAll(int fd, Bytes& bytes) {
    std::uint8_t chunk[256];
    for (;;) {
        const auto n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Stops once past the expected length, so a huge file is not read to its end.
        if (bytes.size() > RemoteKey::exportedLength) return true;
    }
}

std::int32_t load(const std::filesystem::path& file, KeyHandle* key) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Only a missing file counts as not found. A symbolic link fails the open through O_NOFOLLOW
    // and gives NoKeyring, which never leads to create().
    if (fd < 0) return errno == ENOENT ? ToviKeyStatusNotFound : ToviKeyStatusNoKeyring;
    Bytes bytes;
    const bool read = readAll(fd, bytes);
    ::close(fd);
    if (!read) return ToviKeyStatusNoKeyring;
    auto imported = RemoteKey::importPrivate(bytes);
    if (!imported) return ToviKeyStatusDecode;
    if (key) *key = std::move(*imported);
    return ToviKeyStatusSuccess;
}

// The key is handed out only after it is written and synced, so the caller never uses one that was
// not stored.
std::int32_t create(const std::filesystem::path& file, KeyHandle* key) {
    auto made = RemoteKey::generate();
    auto bytes = made ? RemoteKey::exportPrivate(*made) : std::nullopt;
    if (!bytes) return ToviKeyStatusInternal;
    // O_EXCL: a file made meanwhile is never overwritten.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Another process created the file first, so its key is loaded and the one made here is
    // dropped.
    if (fd < 0) return errno == EEXIST ? load(file, key) : ToviKeyStatusNoKeyring;
    std::size_t written = 0;
    while (written < bytes->size()) {
        const auto n = ::write(fd, bytes->data() + written, bytes->size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool ok = written == bytes->size() && ::fsync(fd) == 0;
    ::close(fd);
    // A partial file left behind would fail every later load and, since it exists, never be
    // replaced.
    if (!ok) {
        ::unlink(file.c_str());
        return ToviKeyStatusInternal;
    }
    if (key) *key = std::move(*made);
    return ToviKeyStatusSuccess;
}

} // namespace

std::int32_t FileKeyStore::call(Mode mode, KeyHandle* key) {
    if (mode == Mode::probe) {
        // lstat does not follow links, and the content is not read: success means only that
        // something has this name.
        struct stat info {};
        if (::lstat(file_.c_str(), &info) == 0) return ToviKeyStatusSuccess;
        return errno == ENOENT ? ToviKeyStatusNotFound : ToviKeyStatusNoKeyring;
    }
    const auto status = load(file_, key);
    if (status == ToviKeyStatusNotFound && mode == Mode::loadOrCreate) return create(file_, key);
    return status;
}

} // namespace tovi
