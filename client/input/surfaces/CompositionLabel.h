#pragma once

// The small label over the picture that shows marked text while an input method composes, or the
// input language's name for a moment after it changes. Never takes input.
#include <QFont>
#include <QQuickPaintedItem>

namespace tovi {

class CompositionLabel : public QQuickPaintedItem {
    Q_OBJECT
public:
    static constexpr double insetX = 12, insetY = 6;

    explicit CompositionLabel(QQuickItem* parent);
    static QFont font();
    // The label's size for `text` within `widest` points.
    static QSizeF fitting(const QString& text, double widest);

    void setText(const QString& text);
    void paint(QPainter* painter) override;

private:
    QString text_;
};

} // namespace tovi
