#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tovi/core/Bytes.h"
#include "tovi/core/Wire.h"

namespace tovi {

// The client's greeting, its first message on every session connection (kind hello). Absent
// fields are omitted from the JSON.
struct Hello {
    std::optional<std::string> appVersion; // the client's marketing version
    std::optional<std::string> build;      // the client's build number
    std::optional<std::int64_t> protocol;  // OrrelProtocol::current
    std::optional<std::string> device;     // the same name the statistics report

    // This program's greeting: version and build from the build, the current protocol
    // generation, and this computer's one name (`DeviceName::thisComputer()`).
    static Hello forThisDevice();

    // `forThisDevice()` encoded once per run and reused for every connection.
    static const Bytes& payload();

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("appVersion", &Hello::appVersion), Wire::field("build", &Hello::build),
                          Wire::field("protocol", &Hello::protocol), Wire::field("device", &Hello::device)};
    }
    bool operator==(const Hello&) const = default;
};

} // namespace tovi
