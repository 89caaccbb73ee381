// Where a saved recording goes: the name it is offered under, and the place a save dialog's
// answer names, typed whole or picked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "RecordingFolder.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;

TEST(RecordingFolder, AMovieIsOfferedUnderTheTimeItWasRecorded) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 27;
    when.tm_hour = 21;
    when.tm_min = 5;
    when.tm_sec = 9;
    const auto at = std::chrono::system_clock::from_time_t(::timegm(&when)) + std::chrono::milliseconds(700);
    const auto file = std::chrono::file_clock::from_sys(std::chrono::time_point_cast<std::chrono::file_clock::duration>(at));
    EXPECT_EQ(readableMovieName(file), "Tovi 錄影 2026-12-27 21.05.09.mov");

    // A movie just written was recorded now, within the test's run.
    const auto movie = fs::temp_directory_path() / ("tovi-recorded-at-" + std::to_string(::getpid()) + ".mov");
    std::ofstream(movie) << "x";
    const auto recorded = std::chrono::file_clock::to_sys(recordedAt(movie));
    const auto now = std::chrono::system_clock::now();
    EXPECT_LE(std::chrono::abs(now - recorded), std::chrono::minutes(1));
    fs::remove(movie);
}

TEST(RecordingFolder, ASaveDialogsAnswerNamesAPlaceOnThisComputer) {
    const fs::path home = "/home/me";
    const struct {
        const char* answer;
        const char* place; // nullptr: refused
    } cases[] = {
        {"file:///home/me/Videos/Tovi%20%E9%8C%84%E5%BD%B1.mov", "/home/me/Videos/Tovi 錄影.mov"},
        {"file:///home/me/Videos/take.mov", "/home/me/Videos/take.mov"},
        // A whole path typed into the name field: as it stands, or joined to the shown folder.
        {"/tmp/x.mov", "/tmp/x.mov"},
        {"file:///home/me/Videos//tmp/x.mov", "/tmp/x.mov"},
        {"~/x.mov", "/home/me/x.mov"},
        {"file:///home/me/Videos/~/x.mov", "/home/me/x.mov"},
        {"  /tmp/a/../x.mov ", "/tmp/x.mov"},
        // Not on this computer, or no path at all.
        {"", nullptr},
        {"https://example.invalid/x.mov", nullptr},
        {"x.mov", nullptr},
    };
    for (const auto& c : cases) {
        const auto place = typedDestination(c.answer, home);
        if (!c.place) {
            EXPECT_FALSE(place) << c.answer;
            continue;
        }
        ASSERT_TRUE(place) << c.answer;
        EXPECT_EQ(place->string(), c.place) << c.answer;
    }
}

} // namespace
} // namespace tovi
