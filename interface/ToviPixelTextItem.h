#pragma once

// QML `ToviPixelGlyphs`: text in a bitmap face drawn at its own size and enlarged by a whole
// `factor` without smoothing, so every glyph pixel stays a crisp square. The glyphs are drawn
// untransformed into an image of their own and only that image is enlarged: a bitmap face has
// no outlines, so a raster painter cannot draw it scaled, flipped (as a layer is) or rotated.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviPixelTextItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviPixelGlyphs)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY textChanged)
    Q_PROPERTY(int factor READ factor WRITE setFactor NOTIFY textChanged)

public:
    explicit ToviPixelTextItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    int factor() const { return factor_; }
    void setFactor(int factor);

    // The glyphs at their own size, laid out as a plain-text Text item lays them out (one line a
    // "\n", no wrapping), transparent around them.
    static QImage glyphs(const QString& text, const QFont& font, const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    void changed();

    QString text_;
    QFont font_;
    QColor color_{Qt::black};
    int factor_ = 1;
    QImage glyphs_;
};

} // namespace tovi
