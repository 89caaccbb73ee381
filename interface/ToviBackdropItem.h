/*
 * Declares a painted item whose one property of its own, dark, picks the colour scheme it is drawn
 * in.
 */
#pragma once

// QML `ToviBackdrop`: the full-size dotted background.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviBackdropItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviBackdrop)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit ToviBackdropItem(QQuickItem* parent = nullptr);

    bool dark() const { return dark_; }
    void setDark(bool dark);

    void paint(QPainter* painter) override;

signals:
    void darkChanged();

private:
    // Change it through setDark(), which also signals and asks for the repaint.
    bool dark_ = false;
};

} // namespace tovi
