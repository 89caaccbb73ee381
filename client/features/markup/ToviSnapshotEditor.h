#pragma once

// One screenshot being marked up: the captured picture (one point per pixel), the person's red
// freehand strokes over it in fractions of its width and height, and the PNG export. Strokes
// stay across exports while the editor lives; nothing is stored. The error line under the
// buttons says why the last export failed and goes again when a later export succeeds.
// Main thread.

#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tovi {

class ToviSnapshotEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for one captured picture")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QSizeF imageSize READ imageSize CONSTANT)
    Q_PROPERTY(int strokes READ strokes NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // Where the file dialog starts: "Tovi.png" in the person's pictures folder.
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile CONSTANT)

public:
    using Stroke = std::vector<QPointF>;

    explicit ToviSnapshotEditor(QImage image, QObject* parent = nullptr);

    QString id() const { return id_; }
    const QImage& image() const { return image_; }
    QSizeF imageSize() const { return image_.size(); }
    int strokes() const { return static_cast<int>(lines_.size()); }
    QString message() const { return message_; }
    static QUrl suggestedFile();
    // The finished strokes followed by the one under the finger.
    std::vector<Stroke> allStrokes() const;

    // The finger at `location` over the picture shown at `shown` size: one point of the current
    // stroke, clamped to the picture.
    Q_INVOKABLE void addPoint(QPointF location, QSizeF shown);
    // The finger lifted: the current stroke joins the finished ones (a tap's single point too).
    Q_INVOKABLE void endStroke();
    // "復原": the last finished stroke goes.
    Q_INVOKABLE void undo();
    // Renders the picture with every stroke; false (and the error line) when that fails.
    Q_INVOKABLE bool prepareExport();
    // Writes the rendered PNG to a local file; the error line shows a failure, a success clears it.
    Q_INVOKABLE bool exportTo(const QUrl& file);

    // Line width over a picture shown `width` points wide: max(width / 320, 2).
    static double lineWidth(double width);
    // One path of the strokes in an area of `size`: a move to each stroke's first point, lines on.
    static QPainterPath draw(const std::vector<Stroke>& strokes, QSizeF size);
    // The picture at its own pixel size with the strokes over it.
    QImage render() const;

signals:
    void changed();

private:
    void setMessage(const QString& text);

    QString id_;
    QImage image_;
    std::vector<Stroke> lines_;
    Stroke drawing_;
    QByteArray png_;
    QString message_;
};

} // namespace tovi
