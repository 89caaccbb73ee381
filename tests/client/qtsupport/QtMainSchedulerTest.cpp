// The application can end while tasks are still queued on a main-thread scheduler, and those
// tasks may hold the last reference to the scheduler itself (a session owns its scheduler, and a
// task posted from the network thread owns the session). Ending the application must then neither
// hang nor release those tasks once the application is gone. Each case runs in a child process so
// a hang is a bounded failure.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>

#include "qtsupport/QtMainScheduler.h"

namespace tovi {
namespace {

// Exit codes of the child.
constexpr int released = 0, releasedLate = 3, neverReleased = 4;

// Notes whether the application was still there when the task holding it was dropped.
struct Witness {
    static inline bool seen = false, appWasThere = false;
    std::shared_ptr<Scheduler> owner;
    ~Witness() {
        if (!owner) return;
        seen = true;
        appWasThere = QCoreApplication::instance() != nullptr;
    }
};

enum class Held { byPostedTasks, byATimer, byTasksPostedFromAnotherThread };

int runChild(Held held) {
    int argc = 1;
    char name[] = "scheduler";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    {
        std::shared_ptr<Scheduler> scheduler = std::make_shared<QtMainScheduler>();
        auto witness = std::make_shared<Witness>();
        witness->owner = scheduler;
        switch (held) {
        case Held::byPostedTasks:
            // Tasks queued behind the one that holds the last reference.
            scheduler->post([witness] {});
            for (int i = 0; i < 3; ++i) scheduler->post([] {});
            break;
        case Held::byATimer:
            scheduler->after(Seconds(60), [witness] {});
            QCoreApplication::processEvents(); // arms the timer
            scheduler->post([witness] {});
            break;
        case Held::byTasksPostedFromAnotherThread:
            std::thread([scheduler, witness] {
                scheduler->post([witness] {});
                for (int i = 0; i < 3; ++i) scheduler->post([] {});
            }).join();
            break;
        }
    }
    app.reset();
    if (!Witness::seen) return neverReleased;
    return Witness::appWasThere ? released : releasedLate;
}

TEST(QtMainSchedulerTeardown, QueuedTasksOwningTheirSchedulerAreReleasedBeforeTheApplicationGoes) {
    for (const auto held : {Held::byPostedTasks, Held::byATimer, Held::byTasksPostedFromAnotherThread}) {
        SCOPED_TRACE(static_cast<int>(held));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(runChild(held));
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 200 && done == 0; ++i) { // 10 s
            done = waitpid(child, &status, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "ending the application hung";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), released);
    }
}

} // namespace
} // namespace tovi
