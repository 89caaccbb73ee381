// ToviObserveSecondaryPointer: the app's window system already delivers the secondary button, so the
// monitor sees what the app offers it and keeps the rules of one press: only the key window may start
// one, its drags and release go to the handler only while that window is followed, and the window
// losing key status ends it.
#include "Export.h"
#include "ToviRemoteKeys.h"

#include <new>

namespace {

struct Monitor : ToviSecondaryMonitor {
    ToviSecondaryHandler handler = nullptr;
    void* context = nullptr;
    const void* tracked = nullptr;  // the window that took an accepted press, or none
    int depth = 0;                  // handler calls in progress
    bool released = false;          // release() came from inside a handler: free on the way out
};

Monitor* self(ToviSecondaryMonitor* monitor) {
    return static_cast<Monitor*>(monitor);
}

// Calls the handler; returns false without touching `m` again when the handler released the monitor.
bool report(Monitor* m, int32_t phase, double x, double y, bool& took) {
    ++m->depth;
    took = m->handler(m->context, phase, x, y);
    --m->depth;
    if (m->released && m->depth == 0) {
        delete m;
        return false;
    }
    return !m->released;
}

void release(ToviSecondaryMonitor* monitor) {
    Monitor* m = self(monitor);
    if (m == nullptr) return;
    if (m->depth > 0) {
        m->released = true;
        return;
    }
    delete m;
}

bool offer(ToviSecondaryMonitor* monitor, const ToviSecondaryEvent* event) {
    Monitor* m = self(monitor);
    if (m == nullptr || m->released || event == nullptr || event->window == nullptr) return false;
    int32_t phase;
    switch (event->kind) {
    case ToviSecondaryEventDown:
        if (!event->windowIsKey) return false;
        phase = ToviSecondaryDown;
        break;
    case ToviSecondaryEventDragged:
    case ToviSecondaryEventUp:
        if (event->window != m->tracked) return false;
        phase = event->kind == ToviSecondaryEventUp ? ToviSecondaryUp : ToviSecondaryDragged;
        break;
    default:
        return false;
    }
    if (!(event->width > 0) || !(event->height > 0)) return false;
    // Fractions of the content, y from the top; a drag outside it goes below 0 or above 1.
    const double x = event->x / event->width;
    const double y = event->y / event->height;
    bool took = false;
    if (!report(m, phase, x, y, took)) return took;
    if (took) m->tracked = phase == ToviSecondaryUp ? nullptr : event->window;
    return took;
}

void windowResignedKey(ToviSecondaryMonitor* monitor, const void* window) {
    Monitor* m = self(monitor);
    if (m == nullptr || m->released || window == nullptr || window != m->tracked) return;
    m->tracked = nullptr;
    bool ignored = false;
    report(m, ToviSecondaryLost, 0, 0, ignored);
}

}  // namespace

TOVI_EXPORT ToviSecondaryMonitor* ToviObserveSecondaryPointer(ToviSecondaryHandler handler, void* context) {
    if (handler == nullptr) return nullptr;
    auto* m = new (std::nothrow) Monitor;
    if (m == nullptr) return nullptr;
    m->release = release;
    m->offer = offer;
    m->windowResignedKey = windowResignedKey;
    m->handler = handler;
    m->context = context;
    return m;
}
