#pragma once

// The device's side of the host's file browser: folder listings, one download at a time into a
// private file on the device, one upload at a time in chunks, and cancelling. Every request is
// one file-browser message; every answer arrives on the main thread. A download is accepted
// only for the id this device asked for, and only while each chunk continues exactly where the
// last one ended and stays within the announced size and the transfer limit; any other chunk
// fails the download (file deleted, the host told to cancel, the error shown). Files move only
// on sessions away or with a saved Mac at home. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session/BrowserUploadReader.h"
#include "session/SessionPort.h"
#include "tovi/files/ToviFileBrowserLimits.h"
#include "tovi/files/FileHandle.h"
#include "tovi/files/ToviFileBrowserRequest.h"
#include "tovi/files/ToviFileBrowserResponse.h"

namespace tovi {

struct BrowserState {
    bool supportsFileBrowser = false;
    std::optional<std::string> path;
    std::optional<std::string> displayName;
    std::optional<std::string> parentPath;
    std::vector<ToviRemoteRoot> roots;
    std::vector<ToviRemoteFileEntry> entries;
    bool loading = false;
    std::optional<std::string> error;
    double transferProgress = 0;
    std::optional<std::string> transferLabel;
    std::optional<std::filesystem::path> downloadedFile;
    std::string downloadedName; // the finished download's own (safe) name
};

class RemoteFileBrowser : public std::enable_shared_from_this<RemoteFileBrowser> {
public:
    struct Copy {
        static constexpr std::string_view busy = "目前已有傳輸進行中";
        static constexpr std::string_view tooLarge = "檔案超過單次 500 MB 上限";
        static constexpr std::string_view unreadable = "無法讀取所選檔案";
        static constexpr std::string_view noTempFile = "無法建立本機暫存檔";
        static constexpr std::string_view writeFailed = "寫入本機暫存檔失敗";
        static constexpr std::string_view badChunk = "下載的資料有誤，已取消下載";
        static constexpr std::string_view notTrusted = "此 Mac 尚未儲存，無法傳送檔案";
        static constexpr std::string_view saveFailed = "無法儲存下載的檔案";
    };

    // An upload's next chunk waits while more than this is waiting to be written on the session
    // connection: sixteen chunks as messages (Base64 in JSON), about 4 MiB, so the connection
    // stays fed while the main thread draws a frame or two.
    static constexpr std::size_t unsentLimit = 16 * (ToviFileBrowserLimits::maxChunkBytes / 3 * 4 + 1024);

    // `downloads`: the private folder downloads arrive in.
    RemoteFileBrowser(SessionPort port, std::filesystem::path downloads);
    ~RemoteFileBrowser();

    const BrowserState& state() const { return state_; }
    bool transferRunning() const { return download_.has_value() || upload_.has_value(); }
    // The id of the download asked for and not yet started.
    std::optional<std::string> requestedDownload() const;

    void browseRemoteFiles(const std::optional<std::string>& path);
    void downloadRemoteFile(const ToviRemoteFileEntry& entry);
    void uploadRemoteFile(const std::filesystem::path& file, const std::optional<std::string>& folder);
    void cancelRemoteBrowserTransfer();
    void clearDownloadedBrowserFile();
    // The finished download moved to `target`, which the person chose in a save sheet (so a file
    // there is replaced); on failure the error it now shows, the download still waiting.
    std::optional<std::string> saveDownloadedBrowserFile(const std::filesystem::path& target);
    // The finished download kept in `folder` under its own name, or "name (2)", "name (3)", …
    // when that is taken, never replacing anything; the path it got, or nothing (still waiting).
    std::optional<std::filesystem::path> keepDownloadedBrowserFile(const std::filesystem::path& folder);

    // From the session: any file-browser message of the current connection, and the end.
    void received(const std::optional<ToviFileBrowserResponse>& response);
    void reset();

    std::function<void()> changed = [] {};

private:
    struct Download {
        std::string id;
        std::string fileName;
        std::uint64_t totalBytes = 0;
        std::uint64_t receivedBytes = 0;
        std::filesystem::path file;
        FileHandle handle;
    };
    struct Upload {
        std::string id;
        std::string fileName;
        std::optional<std::string> folder;
        bool finishSent = false;
        std::unique_ptr<BrowserUploadReader> reader;
    };

    bool mayRequest() const { return port_.connected() && state_.supportsFileBrowser; }
    void send(ToviFileBrowserRequest request);
    void sendCancel(const std::string& id);
    void listing(const ToviFileBrowserResponse& response);
    void downloadStart(const ToviFileBrowserResponse& response);
    void downloadChunk(const ToviFileBrowserResponse& response);
    void transferResult(const ToviFileBrowserResponse& response);
    void dropDownload();
    void failDownload(std::string_view text);
    void endUpload();

    SessionPort port_;
    std::filesystem::path downloads_;
    BrowserState state_;
    std::optional<Download> download_;
    std::optional<std::string> requested_;
    std::optional<Upload> upload_;
};

} // namespace tovi
