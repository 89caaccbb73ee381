/*
 * Browses the host's files and moves one file at a time in either direction, over messages on the
 * session port. A download passes through three states: its id waits in requested_,
 * downloadStart() turns it into download_ with a temporary file, and the last chunk hands that
 * file to state_.downloadedFile to be saved or discarded. An upload is fed by a reader whose steps
 * look up upload_ by id before they send. Replies enter through received(), and results are
 * published in state_ followed by changed().
 */
#include "session/RemoteFileBrowser.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "session/BrowserDownloadFile.h"
#include "tovi/files/ExclusiveRename.h"
#include "tovi/core/Uuid.h"
#include "tovi/files/ToviFileBrowserLimits.h"

namespace tovi {

using R = ToviFileBrowserRequest;
using A = ToviFileBrowserResponse;
using ToviFileBrowserLimits::maxTransferBytes;

RemoteFileBrowser::RemoteFileBrowser(SessionPort port, std::filesystem::path downloads)
    : port_(std::move(port)), downloads_(std::move(downloads)) {}

RemoteFileBrowser::~RemoteFileBrowser() {
    if (download_) BrowserDownloadFile::discard(download_->file);
}

std::optional<std::string> RemoteFileBrowser::requestedDownload() const { return requested_; }

void RemoteFileBrowser::send(ToviFileBrowserRequest request) {
    port_.send(StreamMessageKind::toviFileBrowser, request.encoded());
}

void RemoteFileBrowser::sendCancel(const std::string& id) { send({.op = std::string(R::cancel), .transferID = id}); }

// Only the request goes out here. loading stays true until listing() handles the reply, and the
// entries shown so far remain meanwhile.
void RemoteFileBrowser::browseRemoteFiles(const std::optional<std::string>& path) {
    if (!mayRequest()) return;
    state_.loading = true;
    state_.error.reset();
    changed();
    send({.op = std::string(R::list), .path = path});
}

void RemoteFileBrowser::downloadRemoteFile(const ToviRemoteFileEntry& entry) {
    if (!mayRequest() || entry.isDirectory) return;
    if (!port_.filesTrusted()) {
        state_.error = std::string(Copy::notTrusted);
        changed();
        return;
    }
    if (transferRunning()) {
        state_.error = std::string(Copy::busy);
        changed();
        return;
    }
    state_.error.reset();
    // A finished download that was not saved is deleted here, because state_ has room for only
    // one.
    clearDownloadedBrowserFile();
    auto id = Uuid::random().string();
    // An earlier request the host has not started yet is no longer wanted: the host is told, and
    // its start would be ignored.
    if (requested_) sendCancel(*requested_);
    requested_ = id;
    state_.transferProgress = 0;
    state_.transferLabel = "下載 " + entry.name + "…";
    changed();
    send({.op = std::string(R::download), .path = entry.path, .transferID = id});
}

void RemoteFileBrowser::uploadRemoteFile(const std::filesystem::path& file, const std::optional<std::string>& folder) {
    if (!mayRequest()) return;
    if (!port_.filesTrusted()) {
        state_.error = std::string(Copy::notTrusted);
        changed();
        return;
    }
    if (transferRunning()) {
        state_.error = std::string(Copy::busy);
        changed();
        return;
    }
    state_.error.reset();
    const auto name = file.filename().string();
    FileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // size stays 0 for an empty file as well as for one that cannot be examined; the check below
    // tells them apart.
    std::uint64_t size = 0;
    if (handle && ::fstat(handle.fd(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        size = static_cast<std::uint64_t>(info.st_size);
    // info starts zeroed, so a failed fstat leaves a mode that is not a regular file and ends as
    // unreadable. An empty regular file passes and is announced with 0 bytes.
    if (size > maxTransferBytes || !handle || !S_ISREG(info.st_mode)) {
        state_.transferLabel.reset();
        state_.error = std::string(size > maxTransferBytes ? Copy::tooLarge : Copy::unreadable);
        changed();
        return;
    }
    // The folder is fixed now, falling back to the one on display, so browsing elsewhere during
    // the upload does not redirect it.
    Upload upload{Uuid::random().string(), name, folder ? folder : state_.path, false, nullptr};
    const auto id = upload.id;
    state_.transferProgress = 0;
    state_.transferLabel = "上傳 " + name + "…";
    // The start message goes out before the reader exists, so no chunk can precede it.
    send({.op = std::string(R::uploadStart), .path = upload.folder, .transferID = id, .fileName = name,
          .totalBytes = size});
    std::weak_ptr<RemoteFileBrowser> weak = weak_from_this();
    // Steps of an ended or replaced upload find another id, or no upload, and get null; so do
    // those that run after the connection is lost.
    auto sendsFor = [weak, id]() -> RemoteFileBrowser* {
        auto self = weak.lock();
        if (!self || !self->upload_ || self->upload_->id != id || !self->port_.connected()) return nullptr;
        return self.get();
    };
    BrowserUploadReader::Steps steps;
    steps.chunk = [sendsFor, size](std::uint64_t offset, Bytes data) {
        auto* self = sendsFor();
        if (!self) return false;
        const auto end = offset + data.size();
        self->state_.transferProgress = std::min(1.0, static_cast<double>(end) / static_cast<double>(size));
        self->changed();
        self->send({.op = std::string(R::uploadChunk), .transferID = self->upload_->id, .offset = offset,
                    .data = std::move(data)});
        return true;
    };
    steps.clear = [weak] {
        auto self = weak.lock();
        const auto connection = self ? self->port_.currentConnection() : nullptr;
        // Holds the reader back while too much is unsent on the connection. Without a connection
        // it answers true, so the reader goes on to the chunk step, which then refuses.
        return !connection || connection->bytesToWrite() <= unsentLimit;
    };
    steps.finish = [sendsFor] {
        auto* self = sendsFor();
        if (!self) return;
        // transferResult() accepts a success only once this is set.
        self->upload_->finishSent = true;
        self->send({.op = std::string(R::uploadFinish), .transferID = self->upload_->id});
    };
    upload_ = std::move(upload);
    // upload_ is filled first because the reader's steps look for it. release() hands the open
    // descriptor over to the reader, so the local handle no longer closes it.
    upload_->reader = std::make_unique<BrowserUploadReader>(port_.main, handle.release(), size, std::move(steps));
    changed();
}

void RemoteFileBrowser::cancelRemoteBrowserTransfer() {
    if (download_) {
        // The id is copied because dropDownload() destroys the record that holds it.
        auto id = download_->id;
        dropDownload();
        sendCancel(id);
    } else if (requested_) {
        // Cancelled before the host started it: the host is told, and its later start is ignored.
        sendCancel(*requested_);
        requested_.reset();
    }
    if (upload_) {
        auto id = upload_->id;
        endUpload();
        sendCancel(id);
    }
    state_.transferLabel.reset();
    state_.transferProgress = 0;
    changed();
}

void RemoteFileBrowser::clearDownloadedBrowserFile() {
    if (!state_.downloadedFile) return;
    BrowserDownloadFile::discard(*state_.downloadedFile);
    state_.downloadedFile.reset();
    state_.downloadedName.clear();
    changed();
}

namespace {

// A move that also crosses file systems (the cache and the chosen folder may differ): a copy
// that claims `to` exclusively unless `replace`, then the original removed.
int moveFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
    // Both ways yield 0 or an errno value. Without replace, an existing target is reported as
    // EEXIST instead of being overwritten.
    const int error = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : ExclusiveRename::move(from, to);
    // EXDEV means that the two paths lie on different file systems, where a rename cannot work;
    // other errors go back to the caller.
    if (error != EXDEV) return error;
    std::error_code copied;
    std::filesystem::copy_file(
        from, to, replace ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none,
        copied);
    // The original is removed only after a complete copy, so a failed one leaves the download in
    // place.
    if (copied) return copied.value();
    BrowserDownloadFile::discard(from);
    return 0;
}

} // namespace

// Returns the error text, or nothing on success and also when there is no file to save. After a
// failure the downloaded file stays in state_, so another target can be tried.
std::optional<std::string> RemoteFileBrowser::saveDownloadedBrowserFile(const std::filesystem::path& target) {
    if (!state_.downloadedFile) return std::nullopt;
    if (const int error = moveFile(*state_.downloadedFile, target, true)) {
        state_.error = std::string(Copy::saveFailed) + "：" + std::generic_category().message(error);
        changed();
        return state_.error;
    }
    state_.error.reset();
    state_.downloadedFile.reset();
    state_.downloadedName.clear();
    changed();
    return std::nullopt;
}

std::optional<std::filesystem::path> RemoteFileBrowser::keepDownloadedBrowserFile(const std::filesystem::path& folder) {
    if (!state_.downloadedFile) return std::nullopt;
    std::error_code ignored;
    // A failure here is not reported by itself; the move into the missing folder then fails and
    // ends the attempt.
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path name(state_.downloadedName.empty() ? "download" : state_.downloadedName);
    for (int n = 1; n <= 999; ++n) {
        // If report.pdf is taken, the second try is report (2).pdf and the third report (3).pdf.
        // Only the last extension is split off, so a.tar.gz becomes a.tar (2).gz.
        const auto candidate =
            n == 1 ? folder / name
                   : folder / (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
        const int error = moveFile(*state_.downloadedFile, candidate, false);
        // Only a taken name leads to the next number. Other errors would not be cured by a new
        // name, so they stop the loop and the download stays where it was.
        if (error == EEXIST) continue;
        if (error) return std::nullopt;
        state_.downloadedFile.reset();
        state_.downloadedName.clear();
        changed();
        return candidate;
    }
    return std::nullopt;
}

void RemoteFileBrowser::received(const std::optional<ToviFileBrowserResponse>& response) {
    // Any browser message shows that the host supports the feature, even one that yielded no
    // response to act on.
    state_.supportsFileBrowser = true;
    if (!response) {
        changed();
        return;
    }
    if (response->op == A::listing) listing(*response);
    else if (response->op == A::downloadStart) downloadStart(*response);
    else if (response->op == A::downloadChunk) downloadChunk(*response);
    else if (response->op == A::transferResult) transferResult(*response);
    changed();
}

void RemoteFileBrowser::listing(const ToviFileBrowserResponse& response) {
    state_.loading = false;
    // Roots are taken from failed replies too, while the path and entries change only on success,
    // so an error leaves the last good folder on display.
    if (response.roots) state_.roots = *response.roots;
    if (response.succeeded()) {
        state_.path = response.path;
        state_.displayName = response.displayName;
        state_.parentPath = response.parentPath;
        state_.entries = response.entries.value_or(std::vector<ToviRemoteFileEntry>{});
        state_.error.reset();
    } else if (response.message) {
        state_.error = response.message;
    }
}

void RemoteFileBrowser::downloadStart(const ToviFileBrowserResponse& response) {
    // A start for a cancelled or superseded request no longer matches requested_ and is ignored.
    if (!response.transferID || response.transferID != requested_) return;
    requested_.reset();
    // A missing size becomes 0, which the chunk handling treats as unknown.
    const auto total = response.totalBytes.value_or(0);
    if (total > maxTransferBytes) {
        state_.transferLabel.reset();
        state_.transferProgress = 0;
        state_.error = std::string(Copy::tooLarge);
        sendCancel(*response.transferID);
        return;
    }
    // The name comes from the host, so it goes through safeName() before it is used for a local
    // file.
    const auto name = BrowserDownloadFile::safeName(response.fileName.value_or("download"));
    auto created = BrowserDownloadFile::create(downloads_, *response.transferID, name);
    if (!created) {
        state_.transferLabel.reset();
        state_.error = std::string(Copy::noTempFile);
        sendCancel(*response.transferID);
        return;
    }
    dropDownload();
    download_ = Download{*response.transferID, name, total, 0, created->path, std::move(created->handle)};
    state_.transferLabel = "下載 " + name + "…";
    state_.transferProgress = 0;
}

void RemoteFileBrowser::downloadChunk(const ToviFileBrowserResponse& response) {
    if (!download_ || !response.transferID || *response.transferID != download_->id) return;
    auto& download = *download_;
    const Bytes empty;
    const Bytes& data = response.data ? *response.data : empty;
    // With an unknown size the general transfer limit applies instead.
    const auto limit = download.totalBytes > 0 ? download.totalBytes : maxTransferBytes;
    // Chunks must follow each other without gaps or overlaps. With 1000 bytes announced and 900
    // received, a chunk of 200 exceeds the remaining 100 and fails. Comparing with the remainder
    // cannot wrap, because receivedBytes never passes limit.
    if (response.offset != download.receivedBytes || data.size() > limit - download.receivedBytes) {
        failDownload(Copy::badChunk);
        return;
    }
    if (!data.empty()) {
        if (download.handle.write(data) != 0) {
            dropDownload();
            state_.transferLabel.reset();
            state_.error = std::string(Copy::writeFailed);
            return;
        }
        download.receivedBytes += data.size();
    }
    state_.transferProgress =
        download.totalBytes > 0
            ? std::min(1.0, static_cast<double>(download.receivedBytes) / static_cast<double>(download.totalBytes))
            : 1.0;
    if (response.eof == true) {
        // The handle is closed before the file is offered. The path and name are copied first
        // because download refers into download_, and reset() is used because dropDownload() would
        // delete the finished file.
        download.handle.close();
        state_.downloadedFile = download.file;
        state_.downloadedName = download.fileName;
        download_.reset();
        state_.transferLabel.reset();
        state_.transferProgress = 1;
    }
}

void RemoteFileBrowser::transferResult(const ToviFileBrowserResponse& response) {
    if (response.succeeded()) {
        // A success counts only for the current upload after its finish message and with a message
        // text; other successes are ignored.
        if (!upload_ || !upload_->finishSent || response.transferID != upload_->id || !response.message) return;
        // Read before endUpload() destroys the record, then used to list the folder again so that
        // the new file shows up.
        auto folder = upload_->folder ? upload_->folder : state_.path;
        endUpload();
        state_.transferLabel.reset();
        state_.transferProgress = 0;
        if (folder) browseRemoteFiles(folder);
        return;
    }
    // A failure without an id concerns whatever is under way: the download, the pending request
    // and the upload all end. With an id, only the matching one does.
    if (download_ && (!response.transferID || response.transferID == download_->id)) dropDownload();
    if (requested_ && (!response.transferID || response.transferID == requested_)) requested_.reset();
    if (upload_ && (!response.transferID || response.transferID == upload_->id)) endUpload();
    state_.transferLabel.reset();
    state_.transferProgress = 0;
    if (response.message) state_.error = response.message;
}

void RemoteFileBrowser::dropDownload() {
    if (!download_) return;
    download_->handle.close();
    BrowserDownloadFile::discard(download_->file);
    download_.reset();
}

// Needs a running download, whose id is copied before the record is dropped so that the host can
// still be told to stop.
void RemoteFileBrowser::failDownload(std::string_view text) {
    auto id = download_->id;
    dropDownload();
    sendCancel(id);
    state_.transferLabel.reset();
    state_.transferProgress = 0;
    state_.error = std::string(text);
}

void RemoteFileBrowser::endUpload() {
    if (!upload_) return;
    // Stopping wakes a waiting reader; dropping it joins its thread, which takes at most one read.
    upload_->reader->stop();
    upload_.reset();
}

// Ends all transfers without sending cancels and returns state_ to its defaults.
void RemoteFileBrowser::reset() {
    dropDownload();
    requested_.reset();
    endUpload();
    auto downloaded = state_.downloadedFile;
    state_ = BrowserState{};
    // The path is put back after the state was cleared, because clearDownloadedBrowserFile() needs
    // it to delete the file.
    state_.downloadedFile = downloaded;
    clearDownloadedBrowserFile();
    changed();
}

} // namespace tovi
