/*
 * Filters log lines by tag and level and passes what remains to a sink, or to standard output when
 * none is set. One shared state, built on first use, holds the filter and the sink, and each
 * public function holds its mutex while using them. The environment can give the first filter,
 * which a later call replaces whole.
 */
#include "tovi/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tovi::Log {

namespace {

struct Filter {
    Level fallback = Level::info;
    // std::less<> lets a string_view be looked up without building a string.
    std::map<std::string, Level, std::less<>> byTag;
};

std::optional<Level> levelNamed(std::string_view name) {
    if (name == "debug") return Level::debug;
    if (name == "info") return Level::info;
    if (name == "warning") return Level::warning;
    if (name == "error") return Level::error;
    if (name == "off") return Level::off;
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Unknown levels and empty tags are skipped, and a later item replaces an earlier one. "warning,
// net=debug" sets the fallback to warning and the tag net to debug.
Filter parsed(std::string_view text) {
    Filter filter;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto item = trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto equals = item.find('=');
        if (equals == std::string_view::npos) {
            if (const auto level = levelNamed(item)) filter.fallback = *level;
            continue;
        }
        const auto tag = trimmed(item.substr(0, equals));
        if (const auto level = levelNamed(trimmed(item.substr(equals + 1))); level && !tag.empty())
            filter.byTag[std::string(tag)] = *level;
    }
    return filter;
}

struct State {
    std::mutex mutex;
    Filter filter;
    Sink sink;
    State() {
        if (const char* text = std::getenv("TOVI_LOG")) filter = parsed(text);
    }
};

State& state() {
    static State shared;
    return shared;
}

bool passes(const Filter& filter, std::string_view tag, Level level) {
    if (level == Level::off) return false;
    const auto found = filter.byTag.find(tag);
    const Level least = found == filter.byTag.end() ? filter.fallback : found->second;
    // The comparison needs the levels declared in rising order of severity. A filter level of off
    // is tested apart and silences the tag entirely.
    return least != Level::off && level >= least;
}

} // namespace

bool enabled(std::string_view tag, Level level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return passes(s.filter, tag, level);
}

void write(std::string_view tag, Level level, std::string_view line) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!passes(s.filter, tag, level)) return;
    // The sink runs with the mutex held, so it must not call back into this namespace, which would
    // lock the mutex again.
    if (s.sink) return s.sink(tag, level, line);
    std::string whole(line);
    whole.push_back('\n');
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

void setFilter(std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.filter = parsed(text);
}

void setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

} // namespace tovi::Log
