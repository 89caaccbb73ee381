#pragma once

// The Qt main thread as a Scheduler: posted tasks and timers run from the event loop of the
// thread that made the scheduler. Safe to post from any thread; tasks posted after the
// scheduler is gone are dropped.

#include <QObject>

#include <map>
#include <memory>
#include <mutex>

#include "tovi/core/Scheduler.h"

class QTimer;

namespace tovi {

class QtMainScheduler final : public Scheduler {
public:
    QtMainScheduler();
    ~QtMainScheduler() override;

    void post(Task task) override;
    TimerId after(Seconds delay, Task task) override;
    void cancel(TimerId id) override;
    Seconds now() const override { return uptime(); }

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tovi
