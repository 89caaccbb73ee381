// Ending is bounded: a program whose main thread never comes back after SIGTERM (or after it began
// to end by itself) still ends, with status 0, within 3 s; a second SIGTERM ends it at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "app/StopSignals.h"

namespace tovi {
namespace {

using Clock = std::chrono::steady_clock;

// Runs `stuck` in a child's event loop (once a stop is asked, or at once); its exit status and seconds
// from `trigger` to the end, or nothing when it did not end within 5 s.
struct Ended {
    int status = -1;
    double seconds = 0;
};
std::optional<Ended> runChild(bool stuckAtOnce, const std::function<void(pid_t)>& trigger) {
    const pid_t child = ::fork();
    if (child == 0) {
        int argc = 1;
        char name[] = "stop-signals-child";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        StopSignals stops;
        const auto hang = [] {
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a main thread that never returns
        };
        QObject::connect(&stops, &StopSignals::stopAsked, hang);
        if (stuckAtOnce)
            QTimer::singleShot(0, [hang] {
                StopSignals::ending();
                hang();
            });
        app.exec();
        ::_exit(3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    trigger(child);
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return Ended{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                         std::chrono::duration<double>(Clock::now() - start).count()};
        }
        if (Clock::now() - start > std::chrono::seconds(5)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(StopSignals, AStuckMainThreadStillEndsWithStatusZero) {
    const auto ended = runChild(false, [](pid_t child) { ::kill(child, SIGTERM); });
    ASSERT_TRUE(ended) << "still running 5 s after SIGTERM";
    EXPECT_EQ(ended->status, 0);
    EXPECT_LE(ended->seconds, 3.0);
    EXPECT_GE(ended->seconds, 2.0) << "the main thread had its time to end by itself";
}

TEST(StopSignals, ASecondRequestEndsAtOnce) {
    const auto ended = runChild(false, [](pid_t child) {
        ::kill(child, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(child, SIGINT);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 0);
    EXPECT_LE(ended->seconds, 1.0);
}

TEST(StopSignals, EndingByItselfIsBoundedToo) {
    const auto ended = runChild(true, [](pid_t) {});
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 0);
    EXPECT_LE(ended->seconds, 3.0);
}

} // namespace
} // namespace tovi
