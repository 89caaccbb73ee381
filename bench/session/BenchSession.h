#pragma once

// What the session benchmarks share: the reference host in process and the min / median / max line.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "testhost/TestHost.h"
#include "testing/MemoryKeyStore.h"

namespace tovi::bench {

// An open-door host without Bonjour on `options`' addresses; nothing (and the reason printed) when it
// does not start.
inline std::unique_ptr<testhost::TestHost> startHost(testhost::HostOptions options) {
    options.openDoor = true;
    options.bonjour = false;
    std::string error;
    auto host = testhost::TestHost::start(options, error);
    if (!host) std::fprintf(stderr, "the reference host did not start: %s\n", error.c_str());
    return host;
}

// "what  min … ms  median … ms  max … ms  (N unit)"
inline void printSpread(const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return;
    std::printf("%-30s min %7.1f ms   median %7.1f ms   max %7.1f ms   (%zu %s)\n", what, values.front(),
                values[values.size() / 2], values.back(), values.size(), unit);
}

} // namespace tovi::bench
