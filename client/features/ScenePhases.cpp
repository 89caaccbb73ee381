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
    windows_.emplace_back(window);
    connect(window, &QWindow::visibilityChanged, this, &ScenePhases::update);
    // Later: QPointer clears only once the window is gone.
    connect(window, &QObject::destroyed, this, &ScenePhases::update, Qt::QueuedConnection);
    update();
}

void ScenePhases::update() {
    std::erase_if(windows_, [](const QPointer<QWindow>& window) { return window.isNull(); });
    if (!phase_ && windows_.empty()) return; // the first phase is the one the first window starts in
    const bool anyShown = std::any_of(windows_.begin(), windows_.end(), [](const QPointer<QWindow>& window) {
        return shown(window->visibility());
    });
    const ScenePhase now = phaseOf(QGuiApplication::applicationState(), anyShown);
    const bool first = !phase_;
    if (phase_ == now) return;
    phase_ = now;
    if (!first) emit phaseChanged(now);
}

} // namespace tovi
