#include "ScenePhases.h"

#include <QGuiApplication>

#include <algorithm>

namespace tovi {

ScenePhases::ScenePhases(QObject* parent) : QObject(parent) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ScenePhases::update);
}

ScenePhase ScenePhases::phaseOf(Qt::ApplicationState state, bool anyWindowShown) {
    if (!anyWindowShown || state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) return ScenePhase::background;
    return state == Qt::ApplicationActive ? ScenePhase::active : ScenePhase::inactive;
}

bool ScenePhases::shown(QWindow::Visibility visibility) {
    return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

void ScenePhases::watch(QWindow* window) {
    windows_.push_back({window, window->isExposed()});
    connect(window, &QWindow::visibilityChanged, this, &ScenePhases::update);
    // A window the desktop unmaps keeps its visibility but is no longer exposed.
    window->installEventFilter(this);
    // Later: QPointer clears only once the window is gone.
    connect(window, &QObject::destroyed, this, &ScenePhases::update, Qt::QueuedConnection);
    update();
}

bool ScenePhases::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Expose) update(); // the window's exposure is already the new one
    return false;
}

void ScenePhases::update() {
    std::erase_if(windows_, [](const Watched& watched) { return watched.window.isNull(); });
    if (!phase_ && windows_.empty()) return; // the first phase is the one the first window starts in
    for (auto& watched : windows_)
        if (watched.window->isExposed()) watched.exposedOnce = true;
    const bool anyShown = std::any_of(windows_.begin(), windows_.end(), [](const Watched& watched) {
        return shown(watched.window->visibility()) && (watched.window->isExposed() || !watched.exposedOnce);
    });
    const ScenePhase now = phaseOf(QGuiApplication::applicationState(), anyShown);
    const bool first = !phase_;
    if (phase_ == now) return;
    phase_ = now;
    if (!first) emit phaseChanged(now);
}

} // namespace tovi
