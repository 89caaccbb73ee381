#pragma once

// An item that offers assistive technology named actions besides its default press (a window
// card's "關閉視窗", "向右移動"…). Qt Quick 6.4 lets QML name only its fixed actions, so the item
// brings an accessibility interface of its own: one element (its children hidden) with the
// given name and role button, its press and its named actions. Main thread only.

#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class AccessibleActionsItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accessibleName READ accessibleName WRITE setAccessibleName NOTIFY accessibleChanged)
    Q_PROPERTY(QStringList actions READ actions WRITE setActions NOTIFY accessibleChanged)
public:
    explicit AccessibleActionsItem(QQuickItem* parent = nullptr);

    QString accessibleName() const { return name_; }
    void setAccessibleName(const QString& name);
    QStringList actions() const { return actions_; }
    void setActions(const QStringList& actions);

    // What assistive technology asked for: the press, or one of `actions` by its name.
    void perform(const QString& action);

signals:
    void accessibleChanged();
    void pressed();
    void actionRequested(const QString& name);

private:
    QString name_;
    QStringList actions_;
};

} // namespace tovi
