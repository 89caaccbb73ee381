/*
 * Checks ToviShortcut's name cleaning, writing and reading against real files in a temporary
 * folder. Writes go through `writeNow`, which turns the completion-based call into a plain return
 * value and uses `fakeBind` unless told otherwise. The fake shares two globals with the tests:
 * `bindError` is set before a write to choose how binding ends, and `boundFile` is read afterwards
 * to see which path was handed over. A test that sets `bindError` puts it back to null, or later
 * writes would inherit the failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>

#include "connect/store/ToviShortcut.h"

using namespace tovi;
namespace fs = std::filesystem;

namespace {

constexpr char mac[] = "0123456789ABCDEF";

// The process id keeps parallel runs apart and the test's name keeps tests of one process apart.
// Build it only inside a running test: `current_test_info()` is null elsewhere.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("tovi-shortcut-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

// Binary, so the bytes compare exactly. A file that cannot be opened reads as an empty string.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so a read that follows sees all the
// bytes. Opening truncates, which lets a loop reuse one path.
void put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// A plug-in's binding: answers on a thread of its own, with the reason in `bindError` (null: bound).
const char* bindError = nullptr;
std::string boundFile;
// `context` has to stay alive until the detached thread has called `completion`; nothing joins
// that thread.
void fakeBind(const char* file, ToviBindCompletion completion, void* context) {
    boundFile = file;
    // `error` copies the pointer before the thread starts, so a test may reset `bindError` without
    // disturbing an answer under way.
    std::thread([=, error = bindError] { completion(context, error); }).detach();
}

// The callback refers to the promise on this stack. After 5 s without an answer the wait records a
// failure, but `get()` goes on waiting, so the promise is still there for a late answer.
ToviShortcut::Result writeNow(std::string_view macID, std::string_view name, const fs::path& folder,
                              ToviBindShortcutFunction bind = fakeBind) {
    std::promise<ToviShortcut::Result> result;
    ToviShortcut::write(macID, name, folder, bind, [&](ToviShortcut::Result r) { result.set_value(std::move(r)); });
    auto future = result.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return future.get();
}

// Throws `std::bad_variant_access` when the write succeeded, which fails the test.
ToviShortcutError::Kind errorKind(const ToviShortcut::Result& result) {
    return std::get<ToviShortcutError>(result).kind;
}

} // namespace

TEST(ToviShortcutName, SeparatorsAndControlsBecomeDashesAndTheNameKeepsWholeCharactersWithin160Bytes) {
    const std::string threeByte = "工";
    std::string hundred, fiftyThree;
    for (int i = 0; i < 100; ++i) hundred += threeByte;
    // 53 characters of three bytes make 159; a 54th would make 162 and pass 160, so the cut falls
    // before it.
    for (int i = 0; i < 53; ++i) fiftyThree += threeByte;
    const std::string twoHundred(200, 'a');
    struct Case {
        std::string name;
        std::string cleaned;
    } cases[] = {
        {"Studio", "Studio"},
        {"a/b:c\td", "a-b-c-d"},
        {"/:\t", "---"},                        // only dashes, not the macID
        {"x\u200Dy", "x-y"},                    // a format character counts as a control
        {"line\r\nend", "line--end"},
        {"", mac},
        {twoHundred, std::string(160, 'a')},
        {hundred, fiftyThree},
        {std::string(159, 'a') + "é", std::string(159, 'a')}, // é is two bytes: it would pass 160
        {"e\u0301", "e\u0301"},                 // one character of two scalars stays whole
        {std::string(159, 'a') + "e\u0301", std::string(159, 'a')},
        {"bad\xff", "bad\uFFFD"},
        {"..", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(ToviShortcut::cleanedName(c.name, mac), c.cleaned) << c.name;
    // The name is cleaned here too; otherwise the slash in "a/b" would point into a subfolder.
    EXPECT_EQ(ToviShortcut::fileFor("/f", mac, "a/b").string(), "/f/Velnor Tovi - a-b.velnortovi");
}

TEST(ToviShortcutWrite, WritesTheMacIDBindsTheFileAndNeverReplacesOne) {
    Folder folder;
    bindError = nullptr;
    const auto first = writeNow(mac, "Studio/Mini", folder.path);
    ASSERT_TRUE(std::holds_alternative<fs::path>(first));
    const auto file = std::get<fs::path>(first);
    EXPECT_EQ(file, folder.path / "Velnor Tovi - Studio-Mini.velnortovi");
    EXPECT_EQ(boundFile, file.string());
    EXPECT_EQ(contents(file), mac);

    put(file, "0123456789ABCDEG"); // the user's file of that name, whatever it holds
    // Another macID with the same name leads to the same path. The bytes are compared as well as
    // the code, since a file could be truncated before the error came back.
    const auto second = writeNow("ZYXWVTSRQPNMKJHG", "Studio/Mini", folder.path);
    ASSERT_EQ(errorKind(second), ToviShortcutError::Kind::system);
    EXPECT_EQ(std::get<ToviShortcutError>(second).code, EEXIST);
    EXPECT_EQ(contents(file), "0123456789ABCDEG");
}

TEST(ToviShortcutWrite, RefusesWithoutThePlugInOrAMacIDAndKeepsTheFileWhenBindingFails) {
    Folder folder;
    EXPECT_EQ(errorKind(writeNow(mac, "A", folder.path, nullptr)), ToviShortcutError::Kind::featureUnsupported);
    EXPECT_EQ(errorKind(writeNow("0123456789abcdef", "A", folder.path)), ToviShortcutError::Kind::badMacID);
    // Both refusals come before anything is created on disk.
    EXPECT_TRUE(fs::is_empty(folder.path));

    bindError = "xdg-mime failed";
    const auto failed = writeNow(mac, "A", folder.path);
    bindError = nullptr;
    EXPECT_EQ(std::get<ToviShortcutError>(failed), (ToviShortcutError{ToviShortcutError::Kind::bindFailed, 0, "xdg-mime failed"}));
    // Binding follows the write, so its failure leaves a complete file behind.
    EXPECT_EQ(contents(folder.path / "Velnor Tovi - A.velnortovi"), mac);

    // A folder that does not exist is reported, not created.
    EXPECT_EQ(errorKind(writeNow(mac, "B", folder.path / "missing")), ToviShortcutError::Kind::system);
}

TEST(ToviShortcutRead, TakesOnlyARegular16ByteFileHoldingAMacID) {
    Folder folder;
    struct Case {
        std::string bytes;
        bool accepted;
    } cases[] = {
        {mac, true},
        {"0123456789abcdef", false},            // lower case is outside the alphabet
        {std::string(mac) + "\n", false},       // 17 bytes
        {"0123456789ABCDE", false},
        {"0123456789ABCDEI", false},            // I is not in the alphabet
        {"0123456789ABCD\xc3\x89", false},      // 16 bytes, not ASCII
        {"", false},
    };
    for (const auto& c : cases) {
        const auto file = folder.path / "x.velnortovi";
        put(file, c.bytes);
        const auto read = ToviShortcut::read(file);
        if (c.accepted) {
            EXPECT_EQ(std::get<std::string>(read), c.bytes);
        } else {
            EXPECT_EQ(std::get<ToviShortcutError>(read).kind, ToviShortcutError::Kind::corruptFile) << c.bytes;
        }
    }
    EXPECT_EQ(std::get<ToviShortcutError>(ToviShortcut::read(folder.path)).kind, ToviShortcutError::Kind::corruptFile);
    const auto fifo = folder.path / "pipe.velnortovi";
    // Opening a pipe for reading normally blocks until a writer appears, and this one has none: a
    // `read` that waited would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(std::get<ToviShortcutError>(ToviShortcut::read(fifo)).kind, ToviShortcutError::Kind::corruptFile);
    const auto missing = ToviShortcut::read(folder.path / "gone.velnortovi");
    EXPECT_EQ(std::get<ToviShortcutError>(missing).code, ENOENT);
}
