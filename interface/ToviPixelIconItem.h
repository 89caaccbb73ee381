/*
 * Declares the QML item that shows one pixel icon, chosen by name. Both properties share one
 * change signal, so a binding on either is also re-evaluated when the other changes.
 */
#pragma once

// QML `ToviPixelIcon`: one 12 × 12 pixel icon, cells snapped to whole points, in `color`.

#include "ToviPixelIcon.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviPixelIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviPixelIcon)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY iconChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY iconChanged)

public:
    explicit ToviPixelIconItem(QQuickItem* parent = nullptr);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void iconChanged();

private:
    // May hold any text, icon name or not; paint does the lookup.
    QString kind_;
    QColor color_{Qt::black};
};

} // namespace tovi
