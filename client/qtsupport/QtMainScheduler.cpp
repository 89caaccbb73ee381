#include "qtsupport/QtMainScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <set>
#include <vector>

namespace tovi {

namespace {

// Every live scheduler's event target, and targets whose scheduler went while no application
// could delete them. A target must not be deleted while Qt drops the queue of a dying
// application: Qt holds the queue's lock then, and deleting an object with queued events takes
// that lock again. So such targets wait here and go at the next safe point.
struct Contexts {
    std::mutex lock;
    std::set<QObject*> live;
    std::vector<QObject*> parked;
    QCoreApplication* drainsFor = nullptr;
};

Contexts& contexts() {
    static auto* all = new Contexts; // never destroyed: schedulers may outlive static teardown
    return *all;
}

void deleteParked() {
    std::vector<QObject*> ready, later;
    {
        std::lock_guard guard(contexts().lock);
        for (auto* context : contexts().parked) (context->thread() == QThread::currentThread() ? ready : later).push_back(context);
        contexts().parked = std::move(later);
    }
    for (auto* context : ready) delete context;
}

// Run while the application is still whole: the tasks still queued for any scheduler are
// dropped here, outside Qt's locks, so what they hold is released while Qt can still take it.
void drainBeforeTheApplicationGoes() {
    {
        std::lock_guard guard(contexts().lock);
        contexts().drainsFor = nullptr;
    }
    for (int round = 0; round < 16; ++round) { // dropping a task may queue deferred deletes
        std::vector<QObject*> live;
        {
            std::lock_guard guard(contexts().lock);
            live.assign(contexts().live.begin(), contexts().live.end());
        }
        bool any = false;
        for (auto* context : live) {
            std::unique_lock guard(contexts().lock);
            if (!contexts().live.contains(context) || context->thread() != QThread::currentThread()) continue;
            guard.unlock();
            QCoreApplication::removePostedEvents(context);
            // Timers that will never fire now, and whose tasks may hold their own scheduler.
            const auto timers = context->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
            qDeleteAll(timers);
            any = true;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!any) break;
    }
}

void drainAtTheEndOfThisApplication() {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    {
        std::lock_guard guard(contexts().lock);
        if (contexts().drainsFor == app) return;
        contexts().drainsFor = app;
    }
    qAddPostRoutine(drainBeforeTheApplicationGoes);
}

} // namespace

struct QtMainScheduler::State {
    // Made on the main thread and deleted there, whichever thread drops the last reference.
    QObject* context = new QObject;
    State() {
        std::lock_guard guard(contexts().lock);
        contexts().live.insert(context);
    }
    ~State() {
        std::lock_guard guard(contexts().lock);
        contexts().live.erase(context);
        if (QCoreApplication::instance()) context->deleteLater();
        else contexts().parked.push_back(context);
    }
    std::mutex lock;
    std::map<TimerId, QPointer<QTimer>> timers;
    TimerId nextId = 1;
};

QtMainScheduler::QtMainScheduler() : state_(std::make_shared<State>()) {
    deleteParked();
    drainAtTheEndOfThisApplication();
}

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
