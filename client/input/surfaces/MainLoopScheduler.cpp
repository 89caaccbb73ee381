/*
 * Runs tasks on the Qt event loop, either as queued calls or from one QTimer per delayed task. The
 * id map decides who disposes of a timer: firing and cancelling both look the id up and erase it,
 * so whichever comes second finds nothing.
 */
#include "input/surfaces/MainLoopScheduler.h"

#include <chrono>
#include <cmath>

namespace tovi {

MainLoopScheduler::~MainLoopScheduler() {
    for (auto& [id, timer] : timers_) delete timer;
}

void MainLoopScheduler::post(Task task) {
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

Scheduler::TimerId MainLoopScheduler::after(Seconds delay, Task task) {
    const auto id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
        auto found = timers_.find(id);
        if (found == timers_.end()) return;
        // The timer is still emitting its signal here, so deletion waits for the event loop. The
        // entry is erased before the task runs, so the task may schedule again or cancel its own
        // id harmlessly.
        found->second->deleteLater();
        timers_.erase(found);
        task();
    });
    timers_[id] = timer;
    // Rounds to whole milliseconds, so 1/60 s becomes 17 ms; a negative delay fires as soon as the
    // loop is free.
    timer->start(std::chrono::milliseconds(std::max<long long>(0, std::llround(delay.count() * 1000))));
    return id;
}

void MainLoopScheduler::cancel(TimerId id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

} // namespace tovi
