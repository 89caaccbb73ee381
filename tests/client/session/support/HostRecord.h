#pragma once

// Reading what the reference host recorded: one JSON object per received message.

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovi::testing {

inline std::vector<nlohmann::json> hostRecord(const std::string& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        // The last line may be one the host is still writing: it is read on the next look.
        if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
    }
    return lines;
}

inline std::vector<std::string> recordedKinds(const std::string& file) {
    std::vector<std::string> kinds;
    for (const auto& line : hostRecord(file))
        if (line.is_object() && line.contains("kind")) kinds.push_back(line["kind"].get<std::string>());
    return kinds;
}

} // namespace tovi::testing
