/*
 * Keeps the geometry in a ToviPixelShape held by value and the colours and border beside it, with
 * the unit and inset properties reading straight through to that shape. The five properties share
 * one notify signal, so changing one re-evaluates the bindings on them all.
 */
#pragma once

// QML `ToviPixelShape`: the stepped outline filled in one colour, optionally with a border drawn
// inside the outline.

#include "ToviPixelShape.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviPixelShapeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviPixelShape)
    Q_PROPERTY(double unit READ unit WRITE setUnit NOTIFY shapeChanged)
    Q_PROPERTY(double insetAmount READ insetAmount WRITE setInsetAmount NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY shapeChanged)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)

public:
    explicit ToviPixelShapeItem(QQuickItem* parent = nullptr);

    double unit() const { return shape_.unit; }
    void setUnit(double unit);
    double insetAmount() const { return shape_.insetAmount; }
    void setInsetAmount(double amount);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);

    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    void changed();

    // Unit 2, no inset. A unit of 0 would give a step of 0 and so a plain rectangle.
    ToviPixelShape shape_{2, 0};
    QColor color_{Qt::black};
    // Alpha 0 makes paint() skip the border, so a border needs both a visible colour and a
    // positive width.
    QColor borderColor_{Qt::transparent};
    double borderWidth_ = 0;
};

} // namespace tovi
