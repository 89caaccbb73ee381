// tovi-connect with its window on a display: the reference host's live picture is shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/Program.h"

namespace tovi {
namespace {

TEST(ConnectDisplay, ShowsTheLivePicture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-connect-display-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    testing::Program host({"--listen", "127.0.0.1:0", "--no-bonjour", "--open-door", "--size", "640x360", "--fps", "30"});
    const auto listening = host.await(std::regex(R"(listening on (127\.0\.0\.1:\d+))"));
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(listening && key);
    testing::Program connect({(*listening)[1], "--pin", (*key)[1], "--device-key", (folder / "device.key").string(), "--for", "3"},
                             std::string(TOVI_BINARY_DIR) + "/client/tools/tovi-connect");
    EXPECT_EQ(connect.finish(20), 0);
    long shown = 0, decoded = 0;
    std::smatch match;
    const std::regex counters(R"(pictures: decoded (\d+), shown (\d+), queued (\d+))");
    for (const auto& line : connect.lines())
        if (std::regex_match(line, match, counters)) {
            decoded = std::stol(match[1]);
            shown = std::stol(match[2]);
            EXPECT_LE(std::stol(match[3]), 1) << line; // the renderer keeps up
        }
    EXPECT_GT(decoded, 10);
    // A loaded machine may draw fewer pictures than it decodes: the newest replaces one not yet
    // drawn (checked above: nothing queues), so the picture is live as long as some are shown.
    EXPECT_GT(shown, 0);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tovi
