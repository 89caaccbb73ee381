#pragma once

// The host's file browser over one folder: listings, downloads in chunks paced by the link's
// backlog, uploads into a folder of it, and cancelling. Paths the client sends are the
// browser's own ("/" is the folder); anything that would leave the folder or pass a link is
// refused. The hostile modes misbehave on purpose so that tests can check the client refuses:
// a download start nobody asked for, a name that climbs out of the folder, a gap between
// chunks, and a total above the transfer limit announced with no data.
//
// Runs on the host's queue only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/files/FileHandle.h"
#include "tovi/files/ToviFileBrowserRequest.h"
#include "tovi/files/ToviFileBrowserResponse.h"

namespace tovi::testhost {

enum class BrowserMode { normal, unrequestedStart, climbingName, chunkGap, oversizeTotal };

std::optional<BrowserMode> browserMode(const std::string& name);

class ServedFolder : public std::enable_shared_from_this<ServedFolder> {
public:
    // Chunks are not read while more than this waits to be written.
    static constexpr std::size_t backlogLimit = 2 * 1024 * 1024;

    struct Link {
        std::function<void(Bytes)> send;           // one file-browser message
        std::function<std::size_t()> backlog;      // bytes waiting to be written
        std::function<void(const std::string&)> say = [](const std::string&) {};
    };

    ServedFolder(std::filesystem::path root, BrowserMode mode, Scheduler& queue, Link link);
    ~ServedFolder();

    // Announces the browser to the client: an empty message.
    void announce();
    void handle(ByteView payload);
    void stop();

private:
    struct Download {
        std::string id;
        FileHandle file;
        std::uint64_t total = 0;
        std::uint64_t sent = 0;
    };
    struct Upload {
        std::string id;
        std::filesystem::path target;
        std::filesystem::path partial;
        FileHandle file;
        std::uint64_t total = 0;
        std::uint64_t received = 0;
    };

    std::optional<std::filesystem::path> resolve(const std::optional<std::string>& path) const;
    std::string browserPath(const std::filesystem::path& local) const;
    void reply(const ToviFileBrowserResponse& response);
    void result(const std::optional<std::string>& id, bool ok, const std::string& message);
    void list(const ToviFileBrowserRequest& request);
    void download(const ToviFileBrowserRequest& request);
    void pump();
    void uploadStart(const ToviFileBrowserRequest& request);
    void uploadChunk(const ToviFileBrowserRequest& request);
    void uploadFinish(const ToviFileBrowserRequest& request);
    void cancel(const ToviFileBrowserRequest& request);
    void dropUpload();

    std::filesystem::path root_;
    BrowserMode mode_;
    Scheduler& queue_;
    Link link_;
    std::optional<Download> download_;
    std::optional<Upload> upload_;
    std::optional<Scheduler::TimerId> pumpTimer_;
    bool stopped_ = false;
};

} // namespace tovi::testhost
