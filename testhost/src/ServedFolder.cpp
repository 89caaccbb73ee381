/*
 * Serves one folder on disk to a remote file browser: it lists folders and moves files in both
 * directions in chunks. handle() decodes a request and passes it to the method for its op. pump()
 * sends a download, pausing on a timer while the link is backed up, whereas an upload advances as
 * its chunks arrive. download_ and upload_ hold the running transfer, and at most one of them is
 * set. Client paths are mapped below root_ by resolve(), and some modes make the replies break the
 * protocol deliberately.
 */
#include "testhost/ServedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"
#include "tovi/files/ToviFileBrowserLimits.h"

namespace tovi::testhost {

namespace fs = std::filesystem;
using R = ToviFileBrowserRequest;
using A = ToviFileBrowserResponse;

std::optional<BrowserMode> browserMode(const std::string& name) {
    if (name == "normal") return BrowserMode::normal;
    if (name == "unrequested-start") return BrowserMode::unrequestedStart;
    if (name == "climbing-name") return BrowserMode::climbingName;
    if (name == "chunk-gap") return BrowserMode::chunkGap;
    if (name == "oversize-total") return BrowserMode::oversizeTotal;
    return std::nullopt;
}

ServedFolder::ServedFolder(fs::path root, BrowserMode mode, Scheduler& queue, Link link)
    : root_(std::move(root)), mode_(mode), queue_(queue), link_(std::move(link)) {}

ServedFolder::~ServedFolder() { stop(); }

// Can run twice, since the destructor calls it as well; the second time finds nothing left to do.
// stopped_ goes first and silences reply(), and an unfinished upload loses its partial file.
void ServedFolder::stop() {
    stopped_ = true;
    if (pumpTimer_) queue_.cancel(*pumpTimer_);
    pumpTimer_.reset();
    download_.reset();
    dropUpload();
}

void ServedFolder::announce() { link_.send({}); }

void ServedFolder::reply(const ToviFileBrowserResponse& response) {
    if (!stopped_) link_.send(response.encoded());
}

void ServedFolder::result(const std::optional<std::string>& id, bool ok, const std::string& message) {
    reply({.op = std::string(A::transferResult), .transferID = id, .ok = ok, .message = message});
}

// Walks the path part by part from root_. "/a/./b" leads to root_/a/b, while "/a/../b" gives
// nullopt instead of being shortened. A part that does not exist passes, so callers must check
// what they find there.
std::optional<fs::path> ServedFolder::resolve(const std::optional<std::string>& path) const {
    // No path means the root. relative_path() drops the leading slash, so "/docs" and "docs"
    // agree; appending a part "/" would replace root_ altogether.
    const fs::path asked(path.value_or("/"));
    fs::path local = root_;
    for (const auto& part : asked.relative_path()) {
        const auto name = part.string();
        if (name.empty() || name == ".") continue;
        if (name == "..") return std::nullopt;
        local /= part;
        struct stat info {};
        // lstat examines the link itself, where stat would follow it. Checking at each level
        // catches a linked folder in the middle of the path too.
        if (::lstat(local.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return std::nullopt;
    }
    return local;
}

// The way back from resolve(): with root_ /srv, /srv/a/b becomes "/a/b", and /srv itself, whose
// relative path is ".", becomes "/".
std::string ServedFolder::browserPath(const fs::path& local) const {
    auto relative = local.lexically_relative(root_).string();
    return relative == "." ? "/" : "/" + relative;
}

void ServedFolder::handle(ByteView payload) {
    const auto request = ToviFileBrowserRequest::decode(payload);
    // A payload that does not decode gets no answer, and neither does an op that matches none of
    // the cases below.
    if (!request) return;
    if (request->op == R::list) list(*request);
    else if (request->op == R::download) download(*request);
    else if (request->op == R::uploadStart) uploadStart(*request);
    else if (request->op == R::uploadChunk) uploadChunk(*request);
    else if (request->op == R::uploadFinish) uploadFinish(*request);
    else if (request->op == R::cancel) cancel(*request);
}

void ServedFolder::list(const ToviFileBrowserRequest& request) {
    A answer{.op = std::string(A::listing)};
    answer.roots = std::vector<ToviRemoteRoot>{{"served", "Served", "/"}};
    const auto local = resolve(request.path);
    std::error_code error;
    if (!local || !fs::is_directory(*local, error)) {
        answer.ok = false;
        answer.message = "No such folder";
        return reply(answer);
    }
    std::vector<ToviRemoteFileEntry> entries;
    // Given an error code, a folder that cannot be opened yields an end iterator instead of
    // throwing, and so an empty listing.
    for (const auto& item : fs::directory_iterator(*local, error)) {
        // The cut comes before the sort, so a folder above the limit shows the entries the file
        // system returned first, not the first by name.
        if (entries.size() >= ToviFileBrowserLimits::maxEntriesPerListing) break;
        // resolve() would refuse a link, so listing one would offer an entry that cannot be
        // opened.
        if (item.is_symlink()) continue;
        const bool folder = item.is_directory();
        const auto path = browserPath(item.path());
        entries.push_back({path, item.path().filename().string(), path, folder,
                           folder ? 0 : static_cast<std::uint64_t>(item.file_size(error)), 0});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    answer.ok = true;
    answer.path = browserPath(*local);
    answer.displayName = *local == root_ ? std::string("Served") : local->filename().string();
    if (*local != root_) answer.parentPath = browserPath(local->parent_path());
    answer.entries = std::move(entries);
    reply(answer);
}

void ServedFolder::download(const ToviFileBrowserRequest& request) {
    if (!request.transferID) return;
    const auto id = *request.transferID;
    if (download_ || upload_) return result(id, false, "A transfer is running");
    const auto local = resolve(request.path);
    FileHandle file;
    struct stat info {};
    // O_NOFOLLOW covers a last part that became a link after resolve() looked. fstat then asks the
    // open descriptor, so type and size belong to the very file that is read.
    if (local) file = FileHandle(::open(local->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return result(id, false, "No such file");
    const auto total = static_cast<std::uint64_t>(info.st_size);
    const auto name = local->filename().string();
    // The modes that return here leave download_ unset, so the next request is not told that a
    // transfer is running. chunkGap starts like normal and differs only in pump().
    switch (mode_) {
    case BrowserMode::unrequestedStart: {
        const auto other = Uuid::random().string();
        link_.say("browser: starting a download nobody asked for");
        reply({.op = std::string(A::downloadStart), .transferID = other, .fileName = "planted.txt", .totalBytes = 5});
        reply({.op = std::string(A::downloadChunk), .transferID = other, .offset = 0, .data = toBytes("hello"),
               .eof = true});
        return;
    }
    case BrowserMode::oversizeTotal:
        link_.say("browser: announcing a total above the limit");
        reply({.op = std::string(A::downloadStart), .transferID = id, .fileName = name,
               .totalBytes = ToviFileBrowserLimits::maxTransferBytes + 1});
        return;
    case BrowserMode::climbingName:
        reply({.op = std::string(A::downloadStart), .transferID = id, .fileName = "../" + name, .totalBytes = total});
        break;
    case BrowserMode::normal:
    case BrowserMode::chunkGap:
        reply({.op = std::string(A::downloadStart), .transferID = id, .fileName = name, .totalBytes = total});
        break;
    }
    download_ = Download{id, std::move(file), total, 0};
    pump();
}

// Sends chunks until the file ends or the backlog is above the limit, then tries again after a
// millisecond. A file of two and a half chunks goes out as three, the last with eof. For an empty
// file nothing is read and a single empty chunk carries eof.
void ServedFolder::pump() {
    pumpTimer_.reset();
    while (download_ && !stopped_) {
        if (link_.backlog() > backlogLimit) {
            // Held weakly, so a waiting timer does not keep the folder alive.
            std::weak_ptr<ServedFolder> weak = weak_from_this();
            pumpTimer_ = queue_.after(Seconds(0.001), [weak] {
                if (auto self = weak.lock()) self->pump();
            });
            return;
        }
        auto& d = *download_;
        Bytes data;
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(ToviFileBrowserLimits::maxChunkBytes, d.total - d.sent));
        // A file that shrank reads as empty before total is reached. Without this check sent would
        // stop growing and the loop would send empty chunks without end. A short read is fine,
        // because sent grows by what was read.
        if (want > 0 && (d.file.read(want, data) != 0 || data.empty())) {
            result(d.id, false, "The file could not be read");
            download_.reset();
            return;
        }
        auto offset = d.sent;
        // Only the announced offset is wrong: with 1000 bytes sent, the next chunk says 1001. sent
        // stays true, so reading and eof work as usual, and the first chunk is correct.
        if (mode_ == BrowserMode::chunkGap && offset > 0) {
            link_.say("browser: leaving a gap between chunks");
            offset += 1;
        }
        d.sent += data.size();
        const bool eof = d.sent >= d.total;
        reply({.op = std::string(A::downloadChunk), .transferID = d.id, .offset = offset, .data = std::move(data),
               .eof = eof});
        if (eof) download_.reset();
    }
}

void ServedFolder::uploadStart(const ToviFileBrowserRequest& request) {
    if (!request.transferID) return;
    const auto id = *request.transferID;
    if (download_ || upload_) return result(id, false, "A transfer is running");
    const auto folder = resolve(request.path);
    // Keeps only the last part: "a/b.txt" becomes b.txt, and a name that ends in a slash becomes
    // empty and is refused below.
    const auto name = fs::path(request.fileName.value_or("")).filename().string();
    std::error_code error;
    if (!folder || !fs::is_directory(*folder, error) || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos)
        return result(id, false, "The file cannot be saved there");
    if (request.totalBytes.value_or(0) > ToviFileBrowserLimits::maxTransferBytes)
        return result(id, false, "The file is too large");
    // Data goes to a partial file in the target's own folder, so the final rename stays there and
    // the target appears only when whole. A missing totalBytes counts as 0.
    Upload upload{id, *folder / name, *folder / (".upload-" + id), {}, request.totalBytes.value_or(0), 0};
    // O_EXCL fails if the partial file already exists, so a leftover is never written into.
    upload.file = FileHandle(
        ::open(upload.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!upload.file) return result(id, false, "The file cannot be saved there");
    // Set only once the file is open, so a failed start leaves nothing for dropUpload() to remove.
    upload_ = std::move(upload);
}

void ServedFolder::uploadChunk(const ToviFileBrowserRequest& request) {
    if (!upload_ || request.transferID != upload_->id) return;
    const Bytes empty;
    const auto& data = request.data ? *request.data : empty;
    // Chunks must follow on without a gap or overlap. received never exceeds total, so the
    // subtraction cannot wrap. With total 10 and received 8, a chunk of 3 bytes ends the upload.
    if (request.offset != upload_->received || data.size() > upload_->total - upload_->received ||
        upload_->file.write(data) != 0) {
        // Copied, because dropUpload() destroys the upload that holds it.
        const auto id = upload_->id;
        dropUpload();
        return result(id, false, "The upload broke off");
    }
    upload_->received += data.size();
}

void ServedFolder::uploadFinish(const ToviFileBrowserRequest& request) {
    if (!upload_ || request.transferID != upload_->id) return;
    // Moved out first, so a new transfer can start whichever way this one ends.
    auto upload = std::move(*upload_);
    upload_.reset();
    std::error_code error;
    // close() can report a write error that showed up late, so its result counts too.
    const bool complete = upload.received == upload.total && upload.file.close() == 0;
    // rename replaces an existing file of the same name in one step.
    if (complete) fs::rename(upload.partial, upload.target, error);
    if (!complete || error) {
        fs::remove(upload.partial, error);
        return result(upload.id, false, "The upload broke off");
    }
    link_.say("browser: saved " + upload.target.filename().string());
    result(upload.id, true, "Saved " + upload.target.filename().string());
}

// Sends no reply. An id that matches neither transfer changes nothing, so a cancel that arrives
// after the end is harmless.
void ServedFolder::cancel(const ToviFileBrowserRequest& request) {
    if (download_ && request.transferID == download_->id) {
        download_.reset();
        link_.say("browser: download cancelled");
    }
    if (upload_ && request.transferID == upload_->id) dropUpload();
}

void ServedFolder::dropUpload() {
    if (!upload_) return;
    std::error_code error;
    fs::remove(upload_->partial, error);
    upload_.reset();
}

} // namespace tovi::testhost
