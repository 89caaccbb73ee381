#pragma once

// What reaches the program's windows while the app lock covers them (locked or veiled): only the
// lock's own views. Installed on the application, so it sees every event before any window's
// own filters do (the picture's pen and pointer watch, the Esc anchors): input for a covered
// window goes straight to its scene, where the lock's overlay lies over everything, menu bar
// included; keys and composed text only while the lock's overlay holds the focus; no shortcut
// fires and nothing is dropped onto it. Menus and other pop-ups that were open close when the
// cover comes, and again at any press while it stays. Main thread only.

#include <QObject>
#include <QPointer>

namespace tovi {

class ToviAppLockController;

class AppLockGate : public QObject {
    Q_OBJECT
public:
    explicit AppLockGate(ToviAppLockController& controller, QObject* parent = nullptr);
    ~AppLockGate() override;

    bool covering() const { return covering_; }
    // The object name of the lock's overlay in each window.
    static constexpr const char* overlayName = "appLockOverlay";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    static void closePopups();

    QPointer<ToviAppLockController> controller_;
    bool covering_ = false;
};

} // namespace tovi
