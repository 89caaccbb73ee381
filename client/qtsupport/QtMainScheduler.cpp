#include "qtsupport/QtMainScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace tovi {

struct QtMainScheduler::State {
    // Made on the main thread and deleted there, whichever thread drops the last reference.
    QObject* context = new QObject;
    ~State() {
        // Once the application is gone no event loop will run a deferred delete, and posting one
        // would touch the gone application's event lists.
        if (QCoreApplication::instance()) context->deleteLater();
        else if (context->thread() == QThread::currentThread()) delete context;
    }
    std::mutex lock;
    std::map<TimerId, QPointer<QTimer>> timers;
    TimerId nextId = 1;
};

QtMainScheduler::QtMainScheduler() : state_(std::make_shared<State>()) {}

QtMainScheduler::~QtMainScheduler() {
    std::lock_guard guard(state_->lock);
    // Without an application the timers are children of the context, which goes with the state.
    if (QCoreApplication::instance())
        for (auto& [id, timer] : state_->timers)
            if (timer) timer->deleteLater();
    state_->timers.clear();
}

void QtMainScheduler::post(Task task) {
    std::weak_ptr<State> weak = state_;
    QMetaObject::invokeMethod(
        state_->context,
        [weak, task = std::move(task)] {
            if (weak.lock()) task();
        },
        Qt::QueuedConnection);
}

Scheduler::TimerId QtMainScheduler::after(Seconds delay, Task task) {
    std::lock_guard guard(state_->lock);
    const auto id = state_->nextId++;
    std::weak_ptr<State> weak = state_;
    QMetaObject::invokeMethod(
        state_->context,
        [weak, id, delay, task = std::move(task)]() mutable {
            auto state = weak.lock();
            if (!state) return;
            std::lock_guard guard(state->lock);
            if (!state->timers.contains(id)) return; // cancelled before it was armed
            auto* timer = new QTimer(state->context);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, [weak, id, timer, task = std::move(task)] {
                timer->deleteLater();
                if (auto alive = weak.lock()) {
                    {
                        std::lock_guard g(alive->lock);
                        if (alive->timers.erase(id) == 0) return;
                    }
                    task();
                }
            });
            state->timers[id] = timer;
            timer->start(static_cast<int>(std::max(0.0, delay.count() * 1000)));
        },
        Qt::QueuedConnection);
    state_->timers[id] = nullptr;
    return id;
}

void QtMainScheduler::cancel(TimerId id) {
    std::lock_guard guard(state_->lock);
    auto found = state_->timers.find(id);
    if (found == state_->timers.end()) return;
    if (found->second) {
        found->second->stop();
        found->second->deleteLater();
    }
    state_->timers.erase(found);
}

} // namespace tovi
