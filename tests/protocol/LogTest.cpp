/*
 * Checks which log lines pass a filter string, by writing the same six lines under several filters
 * and comparing what reaches the sink. Sink and filter are shared by the whole process, so they
 * are set and restored around each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovi/core/Log.h"

using namespace tovi;

namespace {

// Collects what passes the filter; restores standard output and the default filter after.
struct Captured {
    std::vector<std::string> lines;
    Captured() {
        // The sink keeps a pointer to this object, so the destructor must remove it before `lines`
        // goes away.
        Log::setSink([this](std::string_view tag, Log::Level, std::string_view line) {
            lines.push_back(std::string(tag) + ":" + std::string(line));
        });
    }
    ~Captured() {
        Log::setSink({});
        Log::setFilter("");
    }
};

} // namespace

TEST(Log, TheFilterPicksLevelsByTag) {
    struct Case {
        const char* filter;
        std::vector<std::string> expected; // of the lines written below
    };
    // A bare level sets the default and tag=level overrides it for one tag. In the second case
    // files keeps the default, info, while host:info falls below warning.
    const Case cases[] = {
        {"", {"net:info", "net:warning", "host:info", "files:error"}},
        {"net=debug,host=warning", {"net:debug", "net:info", "net:warning", "files:error"}},
        {"warning, files = debug", {"net:warning", "files:error"}},
        {"off,host=info", {"host:info"}},
        {"net=loud,=debug,nonsense", {"net:info", "net:warning", "host:info", "files:error"}}, // unknown items ignored
        {"error,net=off", {"files:error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Made anew in each round, so one case's filter can't leak into the next.
        Captured captured;
        Log::setFilter(c.filter);
        Log::debug(Log::Tag::net, "debug");
        Log::info(Log::Tag::net, "info");
        Log::warning(Log::Tag::net, "warning");
        Log::info(Log::Tag::host, "info");
        Log::debug(Log::Tag::host, "debug");
        Log::error(Log::Tag::files, "error");
        EXPECT_EQ(captured.lines, c.expected);
        EXPECT_EQ(Log::enabled(Log::Tag::net, Log::Level::debug), std::string(c.filter).starts_with("net=debug"));
    }
}
