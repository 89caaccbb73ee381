// The program as the desktop ends it: started with the reference host's link, paired and connected
// with the keyboard (Tab to "配對並連線", Return), then sent SIGTERM as a logout sends it. It ends
// as quitting does: status 0, the session closed at the host, the paired Mac in its settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/Program.h"
#include "KeyboardConfirm.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;

struct ProgramStop : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("tovi-program-stop-" + std::to_string(::getpid()));
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        fs::create_directories(folder / "runtime");
        ::chmod((folder / "runtime").c_str(), 0700);
        // The program's single-instance socket goes to this test's own runtime folder.
        ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(ProgramStop, SigtermEndsTheProgramAsQuittingDoes) {
    testing::Program host({"--listen", "127.0.0.1:0", "--no-bonjour", "--size", "640x400", "--fps", "15", "--state",
                           (folder / "host").string()});
    const auto id = host.await(std::regex(R"(host key: \S+ \(Mac (\w+)\))"));
    const auto found = host.await(std::regex(R"(pairing link: (\S+))"));
    ASSERT_TRUE(id && found);
    testing::Program app({"--settings", (folder / "app.conf").string(), "--device-key", (folder / "device.key").string(),
                          (*found)[1].str()},
                         std::string(TOVI_BINARY_DIR) + "/client/app/program/velnor-tovi-remote");

    // The window takes the keyboard; Tab reaches the link's confirm button, Return presses it.
    ASSERT_TRUE(testing::confirmLinkByKeyboard());
    const auto session = host.await(std::regex(R"(connection (\d+): hello from)"));
    ASSERT_TRUE(session) << "the program paired and connected";

    EXPECT_EQ(app.stop(), std::optional<int>(0)) << "ended by itself with status 0, not by the signal";
    EXPECT_TRUE(host.await(std::regex("connection " + (*session)[1].str() + " closed")));
    std::ifstream settings(folder / "app.conf");
    const std::string written{std::istreambuf_iterator<char>(settings), {}};
    EXPECT_NE(written.find("VelnorTovi.savedMacs"), std::string::npos) << written;
    EXPECT_NE(written.find((*id)[1].str()), std::string::npos) << "the paired Mac is saved";
}

} // namespace
} // namespace tovi
