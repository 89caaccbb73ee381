#pragma once

// QML element `PressHold`: `down` while a mouse button, a finger or a pen is pressed anywhere in
// its window. A panel holds its place meanwhile, so a press and its release land on the same
// control even when something it shows changes in between. It watches the window's events
// before any item does and takes none of them. Main thread only.

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovi {

class PressHold : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool down READ down NOTIFY downChanged)
public:
    explicit PressHold(QQuickItem* parent = nullptr);
    ~PressHold() override;

    bool down() const { return down_; }

signals:
    void downChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    class Watch;

    void attach(QQuickWindow* window);
    void detach();
    void setDown(bool down);

    QPointer<QQuickWindow> host_;
    std::unique_ptr<Watch> watch_;
    bool down_ = false;
};

} // namespace tovi
