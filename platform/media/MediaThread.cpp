/*
 * Runs media work on one Qt thread, started on first use, and waits for each piece to finish. The
 * context object lives on that thread and carries the calls to it.
 */
#include "MediaThread.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace tovi::MediaThread {

namespace {

struct Holder {
    QThread thread;
    QObject* context = nullptr;
    Holder() {
        thread.setObjectName("tovi.media");
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
        // Ends the thread before the application object goes away.
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QObject::destroyed, app, [this] { stop(); }, Qt::DirectConnection);
        }
    }
    ~Holder() { stop(); }
    void stop() {
        if (!thread.isRunning()) return;
        QObject* doomed = context;
        // Deleted on its own thread, while the event loop still runs to do it; after quit() this
        // call would wait for ever.
        QMetaObject::invokeMethod(doomed, [doomed] { delete doomed; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

Holder& holder() {
    static Holder instance;
    return instance;
}

} // namespace

QObject* context() { return holder().context; }

void run(const std::function<void()>& work) {
    auto& h = holder();
    // A blocking call to the own thread would deadlock, so the work runs directly.
    if (QThread::currentThread() == &h.thread) {
        work();
        return;
    }
    // Once the thread has stopped, work is dropped without running.
    if (!h.thread.isRunning()) return;
    QMetaObject::invokeMethod(h.context, work, Qt::BlockingQueuedConnection);
}

} // namespace tovi::MediaThread
