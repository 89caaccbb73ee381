#pragma once

// The program's scene phase on a desktop: active while one of its windows has the focus,
// inactive while its windows are shown but another program has the focus, background while
// none of its windows is shown (all minimised, hidden, or taken off the screen by the desktop
// after they were first on it) or the system reports it hidden. Reports changes only, never the
// first phase. Main thread only.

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Watched {
        QPointer<QWindow> window;
        bool exposedOnce = false; // a window not yet on the screen is still coming, not gone
    };
    void update();

    std::vector<Watched> windows_;
    std::optional<ScenePhase> phase_;
};

} // namespace tovi
