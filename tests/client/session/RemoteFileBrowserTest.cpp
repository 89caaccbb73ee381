// The file browser's client: listings, downloads into the private folder with every refusal of
// a faulty or hostile host, uploads with at most a few chunks waiting, and the trust gate.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "session/BrowserDownloadFile.h"
#include "session/RemoteFileBrowser.h"
#include "support/FakeConnection.h"
#include "support/PortFixture.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;
using testing::PortFixture;
using A = ToviFileBrowserResponse;
using Copy = RemoteFileBrowser::Copy;

// Plays the host for RemoteFileBrowser: tests hand it answers through `received` and read what it
// sent from the port fixture. A download runs from request to start to chunks up to the one marked
// as last, tied together by the transfer id the browser chose. An upload is read in the background
// while its steps run on the main queue, so those tests alternate between running the queue and
// short sleeps. Each test works in its own temporary folder, which is removed at the end.
std::vector<fs::path> filesUnder(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) out.push_back(entry.path());
    return out;
}

struct BrowserFixture : ::testing::Test {
    fs::path root;
    // Not created here: the browser has to make the folder itself, with the right permissions.
    fs::path downloads;
    PortFixture fixture;
    // Read through a lambda, so a test can withdraw the trust after the browser was built.
    bool trusted = true;
    std::shared_ptr<testing::FakeConnection> connection = std::make_shared<testing::FakeConnection>();
    std::shared_ptr<RemoteFileBrowser> browser;

    BrowserFixture() {
        char pattern[] = "/tmp/tovi-browser-XXXXXX";
        // mkdtemp writes the final name into the pattern, so this has to be a writable array and
        // not a string literal.
        root = ::mkdtemp(pattern);
        downloads = root / "cache" / "browse";
        auto port = fixture.port();
        port.filesTrusted = [this] { return trusted; };
        port.currentConnection = [this] { return connection; };
        browser = std::make_shared<RemoteFileBrowser>(port, downloads);
        browser->received(std::nullopt); // the host serves the browser
    }
    // The browser goes before the folder, so it is not left holding files in a tree that is being
    // removed.
    ~BrowserFixture() override {
        browser.reset();
        fs::remove_all(root);
    }
    // The list covers the whole test and is not emptied between steps, so fixed indexes count from
    // the test's first request.
    std::vector<ToviFileBrowserRequest> requests() const {
        std::vector<ToviFileBrowserRequest> out;
        for (const auto& message : fixture.sentOf(StreamMessageKind::toviFileBrowser))
            out.push_back(*message.as<ToviFileBrowserRequest>());
        return out;
    }
    // Returns the id from the request just sent, which the answers have to carry. It needs
    // `trusted` to be true: a refused download sends no request, and back() on an empty list is
    // undefined.
    std::string askDownload(const std::string& name = "report.pdf") {
        browser->downloadRemoteFile({"1", name, "/Users/me/" + name, false, 10, 0});
        return *requests().back().transferID;
    }
    // Name and total are optional because a host may leave either out.
    static A start(const std::string& id, std::optional<std::string> name, std::optional<std::uint64_t> total) {
        A answer;
        answer.op = std::string(A::downloadStart);
        answer.transferID = id;
        answer.fileName = std::move(name);
        answer.totalBytes = total;
        return answer;
    }
    // A size of 0 still gives a data field, only an empty one; a test that wants it absent resets
    // it.
    static A chunk(const std::string& id, std::uint64_t offset, std::size_t size, bool eof) {
        A answer;
        answer.op = std::string(A::downloadChunk);
        answer.transferID = id;
        answer.offset = offset;
        answer.data = Bytes(size, 0x5a);
        answer.eof = eof;
        return answer;
    }
    // Everything written stayed in the private folder.
    void expectOnlyInFolder() {
        for (const auto& path : filesUnder(root)) {
            SCOPED_TRACE(path.string());
            // The cache folder itself is allowed because it is the parent of the private one. For
            // the rest, rfind with position 0 tests whether the path begins with the private
            // folder.
            EXPECT_TRUE(path == root / "cache" || path.string().rfind(downloads.string(), 0) == 0);
        }
    }
    // What a failed download has to leave behind: the error, no label, no file, and a cancel for
    // this id as the last request.
    void expectFailedWithCancel(const std::string& id, std::string_view text) {
        EXPECT_EQ(browser->state().error, std::string(text));
        EXPECT_FALSE(browser->state().transferLabel);
        EXPECT_FALSE(browser->state().downloadedFile);
        EXPECT_EQ(requests().back().op, ToviFileBrowserRequest::cancel);
        EXPECT_EQ(requests().back().transferID, id);
        EXPECT_FALSE(browser->transferRunning());
        // A refusal that comes before any file is made may leave the folder uncreated, and
        // is_empty would throw on a missing path.
        if (fs::exists(downloads)) {
            EXPECT_TRUE(fs::is_empty(downloads));
        }
    }
};

TEST_F(BrowserFixture, DownloadsOfZeroAndTwoChunksLandInAPrivateFolder) {
    auto id = askDownload();
    EXPECT_EQ(browser->state().transferLabel, "下載 report.pdf…");
    browser->received(start(id, "report.pdf", 196'609));
    browser->received(chunk(id, 0, 196'608, false));
    // Progress is the bytes received divided by the announced total, so one missing byte keeps it
    // just below 1.
    EXPECT_NEAR(browser->state().transferProgress, 196'608.0 / 196'609.0, 1e-9);
    browser->received(chunk(id, 196'608, 1, true));
    ASSERT_TRUE(browser->state().downloadedFile);
    const auto file = *browser->state().downloadedFile;
    EXPECT_EQ(file, downloads / ("ToviBrowse-" + id + "-report.pdf"));
    EXPECT_EQ(fs::file_size(file), 196'609u);
    struct stat info {};
    ASSERT_EQ(::stat(downloads.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: only the owner may enter the
    // folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto empty = askDownload("empty");
    EXPECT_FALSE(fs::exists(file)); // a new download deletes the one waiting
    // With no name from the host the file is called "download", although "empty" was asked for.
    browser->received(start(empty, std::nullopt, 0));
    A last = chunk(empty, 0, 0, true);
    // The last chunk may come without data: the end mark alone completes an empty file.
    last.data.reset();
    browser->received(last);
    ASSERT_TRUE(browser->state().downloadedFile);
    EXPECT_EQ(browser->state().downloadedFile->filename(), "ToviBrowse-" + empty + "-download");
    EXPECT_EQ(fs::file_size(*browser->state().downloadedFile), 0u);
    // A total of 0 gives no usable quotient, yet the finished download has to show as complete.
    EXPECT_EQ(browser->state().transferProgress, 1);
    // A reset also deletes a finished download that nobody saved.
    browser->reset();
    EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(BrowserFixture, AFinishedDownloadIsSavedWhereChosenOrKeptUnderAFreeName) {
    // Runs a whole download of three bytes and returns the path where it waits.
    const auto finish = [&](const std::string& name) {
        auto id = askDownload(name);
        browser->received(start(id, name, 3));
        browser->received(chunk(id, 0, 3, true));
        return *browser->state().downloadedFile;
    };
    const auto chosen = root / "chosen.pdf";
    std::ofstream(chosen) << "old";
    auto arrived = finish("report.pdf");
    // An empty result means it was saved; a failure returns a value, as the missing folder below
    // shows.
    EXPECT_FALSE(browser->saveDownloadedBrowserFile(chosen)); // the person chose to replace it
    EXPECT_EQ(fs::file_size(chosen), 3u);
    EXPECT_FALSE(fs::exists(arrived));
    EXPECT_FALSE(browser->state().downloadedFile);

    // Kept beside what is there, never over it; a name without an extension too.
    const auto kept = root / "Downloads";
    fs::create_directories(kept);
    std::ofstream(kept / "report.pdf") << "mine";
    // The rows build on each other: the first download takes (2), so the same name then gets (3).
    // README is free and keeps its name.
    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
             {"report.pdf", "report (2).pdf"}, {"report.pdf", "report (3).pdf"}, {"README", "README"}}) {
        arrived = finish(name);
        const auto where = browser->keepDownloadedBrowserFile(kept);
        ASSERT_TRUE(where) << name;
        EXPECT_EQ(where->filename(), expected);
        EXPECT_FALSE(fs::exists(arrived));
        EXPECT_FALSE(browser->state().downloadedFile);
    }
    std::ifstream mine(kept / "report.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");

    // A place that cannot be written: the error shows and the download still waits.
    arrived = finish("report.pdf");
    EXPECT_TRUE(browser->saveDownloadedBrowserFile(root / "missing" / "x.pdf"));
    // Only the beginning is compared, so further detail may follow the fixed text.
    EXPECT_TRUE(browser->state().error->starts_with(Copy::saveFailed));
    EXPECT_EQ(browser->state().downloadedFile, arrived);
}

TEST_F(BrowserFixture, OnlyTheRequestedDownloadStarts) {
    browser->received(start("11111111-1111-4111-8111-111111111111", "x", 5)); // never asked for
    EXPECT_FALSE(browser->transferRunning());
    auto superseded = askDownload();
    auto id = askDownload();
    // The requests so far are the first download, its cancel, and the second download: asking
    // again gives up the one before.
    EXPECT_EQ(requests()[1].op, ToviFileBrowserRequest::cancel);
    EXPECT_EQ(requests()[1].transferID, superseded);
    browser->received(start(superseded, "x", 5));
    EXPECT_FALSE(browser->transferRunning());
    // An unknown id is refused while a download is awaited too, not just when nothing was asked
    // for.
    browser->received(start("22222222-2222-4222-8222-222222222222", "x", 5));
    EXPECT_FALSE(browser->transferRunning());
    browser->received(start(id, "x", 5));
    EXPECT_TRUE(browser->transferRunning());
    browser->received(start(id, "again", 5)); // a repeated start is not a new request
    // The repeated start must not open a second file under the new name.
    EXPECT_FALSE(fs::exists(downloads / ("ToviBrowse-" + id + "-again")));
    expectOnlyInFolder();
}

TEST_F(BrowserFixture, ACancelBeforeTheStartTellsTheHostAndIgnoresItsStart) {
    auto id = askDownload();
    browser->cancelRemoteBrowserTransfer();
    EXPECT_EQ(requests().back().op, ToviFileBrowserRequest::cancel);
    EXPECT_EQ(requests().back().transferID, id);
    browser->received(start(id, "report.pdf", 5));
    EXPECT_FALSE(browser->transferRunning());
    // Passes when the folder was never made and also when it is there but empty.
    EXPECT_FALSE(fs::exists(downloads) && !fs::is_empty(downloads));
}

// Separators and zero bytes are dropped, then leading dots: "../../../../etc/passwd" becomes
// "........etcpasswd" and then "etcpasswd". Dots further in stay, as in "a..b", and a name with
// nothing left becomes "download".
TEST_F(BrowserFixture, HostileNamesStayOneComponentInsideTheFolder) {
    // The length 8 is given so that the string keeps the zero byte instead of ending at it.
    const std::pair<std::string, std::string> names[] = {
        {"../x", "x"}, {"../../../../etc/passwd", "etcpasswd"}, {"a\\..\\b", "a..b"}, {".hidden", "hidden"},
        {std::string("nul\0byte", 8), "nulbyte"}, {"/", "download"}, {"...", "download"}, {"", "download"},
    };
    for (const auto& [hostName, expected] : names) {
        SCOPED_TRACE(hostName);
        EXPECT_EQ(BrowserDownloadFile::safeName(hostName), expected);
        auto id = askDownload();
        browser->received(start(id, hostName, 1));
        browser->received(chunk(id, 0, 1, true));
        ASSERT_TRUE(browser->state().downloadedFile);
        EXPECT_EQ(browser->state().downloadedFile->parent_path(), downloads);
        EXPECT_EQ(browser->state().downloadedFile->filename(), "ToviBrowse-" + id + "-" + expected);
    }
    // The cut leaves room for the prefix. With an id of 36 characters, the file name has 11 + 36 +
    // 1 + 200 = 248, below the usual limit of 255.
    EXPECT_EQ(BrowserDownloadFile::safeName(std::string(300, 'a')).size(), 200u);
    expectOnlyInFolder();
}

// Each fault fails the download: the file is deleted, the host is told to cancel, the error shows.
TEST_F(BrowserFixture, FaultyChunksFailTheDownload) {
    struct Row {
        const char* name;
        std::uint64_t total;
        std::vector<std::pair<std::uint64_t, std::size_t>> chunks; // offset, size
    };
    // Each chunk has to begin where the last one ended: after {0, 4} only offset 4 fits, so 6 is a
    // gap and 0 a repeat. In the third row 8 + 3 = 11 goes past the total of 10.
    const Row rows[] = {
        {"a gap", 10, {{0, 4}, {6, 4}}},
        {"a repeat", 10, {{0, 4}, {0, 4}}},
        {"beyond the total", 10, {{0, 8}, {8, 3}}},
        {"beyond the limit without a total", 0, {{0, 196'608}, {524'288'000, 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows use the same browser, so a failed download must not keep the next one from
        // starting.
        auto id = askDownload();
        browser->received(start(id, "f", row.total));
        // No chunk is marked as the last one, so the download cannot end as finished before the
        // fault is seen.
        for (const auto& [offset, size] : row.chunks) browser->received(chunk(id, offset, size, false));
        expectFailedWithCancel(id, Copy::badChunk);
    }
    A noOffset = chunk(askDownload(), 0, 1, false);
    browser->received(start(*noOffset.transferID, "f", 2));
    // A missing offset counts as a fault and is not read as 0, although 0 would have been right
    // for this chunk.
    noOffset.offset.reset();
    browser->received(noOffset);
    expectFailedWithCancel(*noOffset.transferID, Copy::badChunk);
}

TEST_F(BrowserFixture, AnOversizeTotalIsRefusedBeforeAnythingIsWritten) {
    auto id = askDownload();
    // One byte over the limit; the upload test below shows that exactly 524,288,000 is accepted.
    browser->received(start(id, "huge.bin", 524'288'001));
    expectFailedWithCancel(id, Copy::tooLarge);
    EXPECT_FALSE(fs::exists(downloads) && !fs::is_empty(downloads));
}

TEST_F(BrowserFixture, FilesNeedASavedMacAtHome) {
    trusted = false;
    browser->downloadRemoteFile({"1", "f", "/f", false, 1, 0});
    EXPECT_EQ(browser->state().error, std::string(Copy::notTrusted));
    // The refusal happens before anything is sent, so the host does not learn what was asked for.
    EXPECT_TRUE(requests().empty());
}

TEST_F(BrowserFixture, ListingsAndFailedResults) {
    browser->browseRemoteFiles(std::nullopt);
    EXPECT_TRUE(browser->state().loading);
    A listing;
    listing.op = std::string(A::listing);
    listing.ok = true;
    listing.path = "/Users/me";
    listing.roots = std::vector<ToviRemoteRoot>{{"home", "Home", "/Users/me"}};
    browser->received(listing);
    EXPECT_FALSE(browser->state().loading);
    EXPECT_EQ(browser->state().path, "/Users/me");
    // A failed listing shows its message but leaves the old path, even though the answer names
    // another.
    listing.ok = false;
    listing.message = "No access";
    listing.path = "/private";
    browser->received(listing);
    EXPECT_EQ(browser->state().error, "No access");
    EXPECT_EQ(browser->state().path, "/Users/me");

    auto id = askDownload();
    browser->received(start(id, "f", 4));
    A failed;
    failed.op = std::string(A::transferResult);
    // The message is shown whichever transfer it names, but only the running transfer's own id
    // ends that transfer.
    failed.transferID = "another";
    failed.message = "Gone";
    browser->received(failed);
    EXPECT_EQ(browser->state().error, "Gone");
    EXPECT_TRUE(browser->transferRunning()); // another transfer's failure keeps this one
    failed.transferID = id;
    browser->received(failed);
    EXPECT_FALSE(browser->transferRunning());
    // The failure also deletes the file that the start had opened.
    EXPECT_TRUE(fs::is_empty(downloads));
}

struct UploadFixture : BrowserFixture {
    fs::path makeFile(const std::string& name, std::uint64_t size) {
        auto path = root / name;
        // resize_file needs an existing file, so an empty one is made first.
        std::ofstream(path).close();
        // Sets the length without writing the contents, which keeps even the files of 500 MiB
        // quick to make; they read as zeros.
        fs::resize_file(path, size);
        return path;
    }
    // Runs the main queue until the upload's finish went out; bounded.
    void pumpUntilFinish() {
        // At least 1 ms per round gives the reader two seconds or more before the test gives up.
        for (int round = 0; round < 2000; ++round) {
            fixture.main->runPending();
            auto all = requests();
            if (!all.empty() && all.back().op == ToviFileBrowserRequest::uploadFinish) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // FAIL returns from this helper only; the calling test goes on to its own checks.
        FAIL() << "the upload did not finish";
    }
};

TEST_F(UploadFixture, AnUploadGoesInChunksInOrderAndListsItsFolder) {
    browser->uploadRemoteFile(makeFile("two.bin", 196'609), "/Users/me/Desktop");
    pumpUntilFinish();
    auto sent = requests();
    // The start, a full chunk of 196,608 bytes, the one byte left over, and the finish.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].op, ToviFileBrowserRequest::uploadStart);
    EXPECT_EQ(sent[0].totalBytes, 196'609u);
    EXPECT_EQ(sent[0].fileName, "two.bin");
    EXPECT_EQ(sent[0].path, "/Users/me/Desktop");
    EXPECT_EQ(sent[1].offset, 0u);
    EXPECT_EQ(sent[1].data->size(), 196'608u);
    EXPECT_EQ(sent[2].offset, 196'608u);
    EXPECT_EQ(sent[2].data->size(), 1u);
    // Progress tells what was sent: it is 1 here while the transfer still runs, until the host's
    // answer with a message.
    EXPECT_EQ(browser->state().transferProgress, 1);

    A result;
    result.op = std::string(A::transferResult);
    result.ok = true;
    result.transferID = sent[0].transferID;
    browser->received(result); // no message: not the end yet
    EXPECT_TRUE(browser->transferRunning());
    result.message = "Saved";
    browser->received(result);
    EXPECT_FALSE(browser->transferRunning());
    // A finished upload asks for its folder again, so that the new file shows up in the list.
    EXPECT_EQ(requests().back().op, ToviFileBrowserRequest::list);
    EXPECT_EQ(requests().back().path, "/Users/me/Desktop");
}

// The reader never has more than `chunksInFlight` chunks waiting for the main thread, however long
// the main thread is busy: memory stays bounded by them whatever the file's size.
TEST_F(UploadFixture, AtMostAFewChunksWaitForTheMainThread) {
    const auto file = makeFile("big.bin", 20 * 196'608);
    // Declared before the reader, as `finished` is too: the steps refer to them, and the reader is
    // destroyed first.
    std::uint64_t received = 0;
    BrowserUploadReader::Steps steps;
    steps.chunk = [&](std::uint64_t offset, Bytes data) {
        // Comparing with the bytes so far proves the order and rules out gaps and repeats at once.
        EXPECT_EQ(offset, received);
        received += data.size();
        return true;
    };
    bool finished = false;
    steps.finish = [&] { finished = true; };
    BrowserUploadReader reader(fixture.main, ::open(file.c_str(), O_RDONLY), 20 * 196'608, steps);
    for (int round = 0; round < 5; ++round) {
        // The reader fills its two places at its own pace (slow on a loaded machine), then waits.
        for (int wait = 0; wait < 400 && reader.mostWaiting() < BrowserUploadReader::chunksInFlight; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The extra pause gives the reader time to go past the limit, if it would, before the
        // count is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(reader.mostWaiting(), BrowserUploadReader::chunksInFlight);
        // Taking the waiting chunks frees their places, so the reader can fill them again in the
        // next round.
        fixture.main->runPending();
    }
    for (int round = 0; round < 2000 && !finished; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fixture.main->runPending();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(received, 20u * 196'608);
    // All chunks are gone by now and the number still stands at the limit: it is the highest count
    // reached, not the present one.
    EXPECT_EQ(reader.mostWaiting(), BrowserUploadReader::chunksInFlight);
}

// A connection that writes slower than the file reads holds the upload back: the next chunk
// waits until the connection has written what it holds, and the finish still comes last.
TEST_F(UploadFixture, ASlowConnectionHoldsTheUploadBack) {
    // One byte over the limit is enough to hold chunks back; the limit itself lets them through,
    // as the second half shows.
    connection->unsent = RemoteFileBrowser::unsentLimit + 1;
    browser->uploadRemoteFile(makeFile("big.bin", 10 * 196'608 + 5), std::nullopt);
    for (int round = 0; round < 40; ++round) {
        // Moves the clock by a whole retry delay, so a held chunk gets its next try in each round
        // without real waiting.
        fixture.main->advance(Seconds(BrowserUploadReader::retryDelay));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(requests().size(), 1u); // the start only: no chunk went into the full queue
    EXPECT_EQ(browser->state().transferProgress, 0);

    connection->unsent = RemoteFileBrowser::unsentLimit;
    // back() needs at least one request here, and the check above has made sure of the start.
    for (int round = 0; round < 2000 && requests().back().op != ToviFileBrowserRequest::uploadFinish; ++round) {
        fixture.main->advance(Seconds(BrowserUploadReader::retryDelay));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto sent = requests();
    // Ten full chunks and the rest of 5 bytes make 11, and the start and the finish make 13.
    ASSERT_EQ(sent.size(), 13u);
    // Chunk i stands at index i because the start is at 0, so its offset is (i - 1) * 196,608:
    // index 11 holds the 5 bytes at 1,966,080.
    for (std::size_t i = 1; i <= 11; ++i) EXPECT_EQ(sent[i].offset, (i - 1) * 196'608u) << i;
    EXPECT_EQ(sent.back().op, ToviFileBrowserRequest::uploadFinish);
}

TEST_F(UploadFixture, ACancelStopsTheReader) {
    browser->uploadRemoteFile(makeFile("big.bin", 20 * 196'608), std::nullopt);
    // Lets the reader put chunks on the main queue, which is not run, so none has been sent when
    // the cancel comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    browser->cancelRemoteBrowserTransfer();
    // Runs what was queued before the cancel; those steps have to find the transfer gone and send
    // nothing.
    fixture.main->runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A second run after a pause catches chunks that the reader might have queued late.
    fixture.main->runPending();
    auto sent = requests();
    EXPECT_EQ(sent.size(), 2u); // the start and the cancel: the waiting chunks never went out
    EXPECT_EQ(sent.back().op, ToviFileBrowserRequest::cancel);
    EXPECT_EQ(sent.back().transferID, sent.front().transferID);
}

TEST_F(UploadFixture, SizeLimitEmptyFilesAndUnreadableFiles) {
    browser->uploadRemoteFile(makeFile("over.bin", 524'288'001), std::nullopt);
    EXPECT_EQ(browser->state().error, std::string(Copy::tooLarge));
    // The size is checked before the start goes out, so the host hears nothing of a file that is
    // too large.
    EXPECT_TRUE(requests().empty());
    browser->uploadRemoteFile(root / "missing", std::nullopt);
    EXPECT_EQ(browser->state().error, std::string(Copy::unreadable));
    // Exactly the limit is allowed, and a new upload clears the error of the one before.
    browser->uploadRemoteFile(makeFile("exact.bin", 524'288'000), std::nullopt);
    EXPECT_FALSE(browser->state().error);
    // Cancelled at once, since the start is what counts and the rest of the large file need not be
    // read.
    browser->cancelRemoteBrowserTransfer();
    fixture.main->runPending();

    browser->uploadRemoteFile(makeFile("empty.bin", 0), std::nullopt);
    pumpUntilFinish();
    auto sent = requests();
    ASSERT_GE(sent.size(), 2u);
    // Counted from the end because the earlier upload in this test left its requests in the list.
    // The start directly before the finish shows that an empty file sends no chunk.
    EXPECT_EQ(sent[sent.size() - 2].op, ToviFileBrowserRequest::uploadStart);
    EXPECT_EQ(sent[sent.size() - 2].totalBytes, 0u);
    // Without a chunk nothing moves the progress, so it stays at 0, unlike an empty download,
    // which ends at 1.
    EXPECT_EQ(browser->state().transferProgress, 0);
}

} // namespace
} // namespace tovi
