// Runs a helper program without a shell, with no standard input and a time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tovi::keystore {

struct ChildResult {
    bool started = false;   // false when the program could not be run at all (for example not installed)
    bool timedOut = false;  // killed after the time limit
    int exitCode = -1;      // the exit status, or -1 after a signal or a timeout
    std::string output;     // standard output, at most 64 KiB
    std::string errors;     // standard error, at most 64 KiB
};

// argv[0] is looked up in PATH. The child inherits the environment.
ChildResult runChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace tovi::keystore
