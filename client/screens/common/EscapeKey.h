#pragma once

// QML element `EscapeKey`: placed behind a panel's content, it makes a hardware keyboard's Esc
// run the panel's action (`triggered`) while the panel is in a window, whichever item has focus.
// Anchors in a window join one process-wide list in the order they attached; Esc in a window
// runs the newest anchor of that window only, and swallows the key even when that anchor has no
// handler, unless a pop-up without an anchor of its own holds the keyboard: Esc is then the
// pop-up's. The stream screen's input layer asks `onScreen` and leaves Esc alone meanwhile.
// Main thread only.

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace tovi {

class EscapeKey : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit EscapeKey(QQuickItem* parent = nullptr);
    ~EscapeKey() override;

    // Runs the newest anchor of the window; nothing with no window.
    static void fire(QWindow* window);
    // True when an attached anchor is in the window; false with no window.
    static bool onScreen(QWindow* window);

signals:
    void triggered();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    class Command;

    void attach(QQuickWindow* window);
    void detach();
    static std::vector<EscapeKey*>& live();

    QPointer<QQuickWindow> host_;
    std::unique_ptr<Command> command_;
};

} // namespace tovi
