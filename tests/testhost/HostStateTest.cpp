// The host's state folder: keys survive restarts, files are owner-only, damaged files are
// reported instead of being replaced, and a temporary folder goes away with the host.

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testhost/HostState.h"

namespace tovi::testhost {
namespace {

namespace fs = std::filesystem;

// Opens a HostState on a folder, drops it and looks at what is left on disk. SetUp only clears the
// folder and put() creates it on demand, so a test that never calls put() has open() start with no
// folder at all. TearDown clears it again, whatever the outcome.
class HostStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders.
        folder = fs::path(::testing::TempDir()) /
                 ("hoststate-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void put(const char* name, const std::string& bytes) {
        fs::create_directories(folder);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before open() reads it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    fs::path folder;
};

TEST_F(HostStateTest, KeysAndPairedDevicesSurviveARestart) {
    std::string error;
    auto state = HostState::open(folder.string(), error);
    ASSERT_TRUE(state) << error;
    const auto fingerprint = state->identity().fingerprint();
    const auto recognition = state->recognitionKey();
    const PairedDevice device{Bytes(32, 5), "Phone", "Model 1", 1'766'000'000};
    ASSERT_TRUE(state->remember(device));
    // Same 32-byte fingerprint with a new name and time: this must overwrite the entry above.
    ASSERT_TRUE(state->remember(PairedDevice{Bytes(32, 5), "Phone again", std::nullopt, 1'766'000'100}));
    for (const char* name : {"host-key", "recognition-key", "paired-devices.json"}) {
        struct stat info {};
        ASSERT_EQ(::stat((folder / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    // Dropping the first state before reopening means the values compared below have to come from
    // the files.
    state.reset();

    state = HostState::open(folder.string(), error);
    ASSERT_TRUE(state) << error;
    EXPECT_EQ(state->identity().fingerprint(), fingerprint);
    EXPECT_EQ(state->recognitionKey(), recognition);
    ASSERT_EQ(state->pairedDevices().size(), 1u) << "a device paired again is renewed, not repeated";
    EXPECT_EQ(state->pairedDevices()[0].name, "Phone again");
    EXPECT_TRUE(state->isPaired(Bytes(32, 5)));
    EXPECT_FALSE(state->isPaired(Bytes(32, 6)));
}

TEST_F(HostStateTest, DamagedFilesAreReportedNotReplaced) {
    struct Case {
        const char* file;
        std::string bytes;
    };
    // The last case is well-formed JSON, but its fingerprint decodes to three bytes, not the 32
    // used above.
    for (const auto& c : {Case{"host-key", "short"}, Case{"recognition-key", std::string(31, 'x')},
                          Case{"paired-devices.json", R"([{"fingerprint":"AAAA","name":"x","pairedAt":0}])"}}) {
        SCOPED_TRACE(c.file);
        // Each case starts with the damaged file alone, so the error cannot stem from an earlier
        // case.
        fs::remove_all(folder);
        put(c.file, c.bytes);
        std::string error;
        EXPECT_FALSE(HostState::open(folder.string(), error));
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        std::ifstream in(folder / c.file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
    }
}

TEST_F(HostStateTest, ATemporaryFolderGoesWithTheHost) {
    std::string error;
    auto state = HostState::open(std::nullopt, error);
    ASSERT_TRUE(state) << error;
    EXPECT_TRUE(state->isTemporary());
    // The path is copied because the state that reports it is gone when the folder is checked.
    const fs::path temporary = state->folder();
    EXPECT_TRUE(fs::exists(temporary / "host-key"));
    state.reset();
    EXPECT_FALSE(fs::exists(temporary));
}

} // namespace
} // namespace tovi::testhost
