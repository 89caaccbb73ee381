#pragma once

// QML `ToviPixelPanel`: the framed panel, four stepped shapes from the bottom up: a faint 1 pt
// edge, a 2 pt rim ring, a 2 pt line-coloured border and the tone inside.

#include "ToviTone.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviPixelPanelItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviPixelPanel)
    Q_PROPERTY(QString tone READ tone WRITE setTone NOTIFY panelChanged)
    Q_PROPERTY(double unit READ unit WRITE setUnit NOTIFY panelChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY panelChanged)

public:
    explicit ToviPixelPanelItem(QQuickItem* parent = nullptr);

    QString tone() const;
    void setTone(const QString& tone);
    double unit() const { return unit_; }
    void setUnit(double unit);
    bool dark() const { return dark_; }
    void setDark(bool dark);

    void paint(QPainter* painter) override;

signals:
    void panelChanged();

private:
    void changed();

    ToviTone tone_ = ToviTone::paper;
    double unit_ = 2;
    bool dark_ = false;
};

} // namespace tovi
