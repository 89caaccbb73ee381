#pragma once

// The Qt event loop of the calling thread as a Scheduler: posts run as queued calls, timers are
// precise single-shot QTimers, and the clock is uptime. Create and use it on one thread.
#include <map>

#include <QObject>
#include <QTimer>

#include "tovi/core/Scheduler.h"

namespace tovi {

class MainLoopScheduler final : public QObject, public Scheduler {
public:
    MainLoopScheduler() = default;
    ~MainLoopScheduler() override;

    void post(Task task) override;
    TimerId after(Seconds delay, Task task) override;
    void cancel(TimerId id) override;
    Seconds now() const override { return uptime(); }

private:
    std::map<TimerId, QTimer*> timers_;
    TimerId nextId_ = 1;
};

} // namespace tovi
