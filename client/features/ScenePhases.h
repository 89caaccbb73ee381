#pragma once

// The program's scene phase on a desktop: active while one of its windows has the focus,
// inactive while its windows are shown but another program has the focus, background while
// none of its windows is shown (all minimised or hidden) or the system reports it hidden.
// Reports changes only, never the first phase. Main thread only.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <optional>
#include <vector>

namespace tovi {

enum class ScenePhase { active, inactive, background };

class ScenePhases : public QObject {
    Q_OBJECT
public:
    explicit ScenePhases(QObject* parent = nullptr);

    static ScenePhase phaseOf(Qt::ApplicationState state, bool anyWindowShown);
    static bool shown(QWindow::Visibility visibility);

    // Counts `window` from now on, until it is destroyed.
    void watch(QWindow* window);
    std::optional<ScenePhase> phase() const { return phase_; }

signals:
    void phaseChanged(tovi::ScenePhase phase);

private:
    void update();

    std::vector<QPointer<QWindow>> windows_;
    std::optional<ScenePhase> phase_;
};

} // namespace tovi
