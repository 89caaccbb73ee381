/*
 * Keeps the test host's identity on disk: a private key, a 32-byte recognition key and the list of
 * paired devices. Opening loads the files, makes the two keys if they do not exist yet, and gives
 * null with an error text when a step fails. Without a folder, everything goes to a new temporary
 * one that the destructor removes. After opening, the paired list is used under one mutex, and a
 * change is written out while the lock is still held.
 */
#include "testhost/HostState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tovi/identity/RemoteKey.h"
#include "tovi/core/SecureRandom.h"

namespace tovi::testhost {
namespace {

constexpr const char* keyFile = "host-key";
constexpr const char* recognitionFile = "recognition-key";
constexpr const char* pairedFile = "paired-devices.json";

// A file that is missing and one that cannot be opened both give nullopt, which is why
// loadOrMake() asks for existence first. An empty file gives empty bytes.
std::optional<Bytes> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes owner-only, through a temporary file renamed into place.
bool writeFile(const std::string& path, ByteView bytes) {
    // The temporary lies beside the target, so the rename stays on one file system and replaces
    // the old file in one step. A failed write leaves the old contents as they were.
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked: if it takes 60 of 100, done is 60 and the next
        // round offers the other 40.
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Syncing before the rename keeps the final name from pointing at contents that have not
    // reached the disk.
    const bool ok = ::fsync(fd) == 0 && ::close(fd) == 0;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Loads the file or, when it does not exist, makes the bytes and stores them.
template <typename Make>
std::optional<Bytes> loadOrMake(const std::string& path, Make make, std::string& error) {
    // An existing file that cannot be read is an error, not a reason to make new bytes, because
    // that would replace a key that earlier runs have used.
    if (std::filesystem::exists(path)) {
        auto bytes = readFile(path);
        if (!bytes) error = "cannot read " + path;
        return bytes;
    }
    auto bytes = make();
    if (!bytes) {
        error = "cannot make " + path;
        return std::nullopt;
    }
    if (!writeFile(path, *bytes)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::unique_ptr<HostState> HostState::open(const std::optional<std::string>& folder, std::string& error) {
    std::unique_ptr<HostState> state(new HostState());
    if (folder) {
        std::error_code failure;
        std::filesystem::create_directories(*folder, failure);
        if (failure) {
            error = "cannot make the state folder " + *folder + ": " + failure.message();
            return nullptr;
        }
        state->folder_ = *folder;
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-testhost-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error = std::string("cannot make a temporary state folder: ") + std::strerror(errno);
            return nullptr;
        }
        state->folder_ = pattern;
        // Set only once the folder exists. From here on an early return also deletes the folder,
        // through the destructor.
        state->temporary_ = true;
    }
    const auto path = [&](const char* name) { return (std::filesystem::path(state->folder_) / name).string(); };

    const auto exported = loadOrMake(
        path(keyFile),
        [] {
            auto key = RemoteKey::generate();
            return key ? RemoteKey::exportPrivate(*key) : std::nullopt;
        },
        error);
    if (!exported) return nullptr;
    // Even a key made a moment ago is read back from its exported form, so first and later runs
    // pass the same check.
    const auto key = RemoteKey::importPrivate(*exported);
    if (!key) {
        error = path(keyFile) + " holds no usable P-256 key";
        return nullptr;
    }
    state->identity_ = RemoteIdentity::make(*key);
    if (!state->identity_) {
        error = "cannot make the host's certificate";
        return nullptr;
    }

    const auto recognition = loadOrMake(
        path(recognitionFile),
        []() -> std::optional<Bytes> {
            Bytes bytes(32);
            return secureRandom(bytes) ? std::optional(bytes) : std::nullopt;
        },
        error);
    if (!recognition) return nullptr;
    // loadOrMake() does not look at the length of an existing file, so a shortened key is caught
    // here.
    if (recognition->size() != 32) {
        error = path(recognitionFile) + " does not hold 32 bytes";
        return nullptr;
    }
    state->recognitionKey_ = *recognition;

    // No file yet means an empty list. One that does not decode stops the opening, since the next
    // save() would overwrite it.
    if (const auto paired = readFile(path(pairedFile))) {
        auto devices = Wire::decode<std::vector<PairedDevice>>(*paired);
        if (!devices) {
            error = path(pairedFile) + " is not a list of paired devices";
            return nullptr;
        }
        state->paired_ = std::move(*devices);
    }
    return state;
}

HostState::~HostState() {
    if (!temporary_) return;
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // let an exception out.
    std::filesystem::remove_all(folder_, ignored);
}

bool HostState::isPaired(ByteView fingerprint) const {
    const std::lock_guard lock(mutex_);
    for (const auto& device : paired_) {
        // Passing both ends compares the lengths too, so a fingerprint that is only the beginning
        // of another does not match.
        if (std::equal(device.fingerprint.begin(), device.fingerprint.end(), fingerprint.begin(), fingerprint.end())) {
            return true;
        }
    }
    return false;
}

std::vector<PairedDevice> HostState::pairedDevices() const {
    const std::lock_guard lock(mutex_);
    return paired_;
}

// Pairing again with the same fingerprint replaces the old entry, so remember() leaves one entry
// for it, at the end. False means only that the file was not written: the device still counts as
// paired for this run.
bool HostState::remember(const PairedDevice& device) {
    const std::lock_guard lock(mutex_);
    std::erase_if(paired_, [&](const PairedDevice& known) { return known.fingerprint == device.fingerprint; });
    paired_.push_back(device);
    return save();
}

// Takes no lock itself; the caller must hold mutex_, as remember() does.
bool HostState::save() const {
    return writeFile((std::filesystem::path(folder_) / pairedFile).string(), Wire::encode(paired_));
}

} // namespace tovi::testhost
