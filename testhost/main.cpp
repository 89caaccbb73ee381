// tovi-testhost: a stand-in Mac host for integration tests and for trying the app without a Mac.
// Runs until interrupted (SIGINT or SIGTERM).

#include <signal.h>

#include <cstdio>
#include <iostream>

#include "testhost/TestHost.h"
#include "tovi/core/Log.h"

int main(int argc, char** argv) {
    using namespace tovi::testhost;
    const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (std::holds_alternative<OptionsHelp>(parsed)) {
        std::cout << usage();
        return 0;
    }
    if (const auto* problem = std::get_if<OptionsError>(&parsed)) {
        std::cerr << "tovi-testhost: " << *problem << "\n" << usage();
        return 2;
    }

    // Block the stop signals before any thread starts, so that only the sigwait below sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::string error;
    auto host = TestHost::start(std::get<HostOptions>(parsed), error,
                                [](const std::string& line) { tovi::Log::info(tovi::Log::Tag::host, line); });
    if (!host) {
        std::cerr << "tovi-testhost: " << error << "\n";
        return 1;
    }
    int signal = 0;
    sigwait(&stop, &signal);
    host.reset();
    tovi::Log::info(tovi::Log::Tag::host, "tovi-testhost: stopped");
    return 0;
}
