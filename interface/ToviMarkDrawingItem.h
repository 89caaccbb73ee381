#pragma once

// QML `ToviMarkDrawing`: annotation marks drawn over the area it fills, in list order. It takes no
// part in input (touches go to what lies around it) and is hidden from assistive technology.
// `marks` holds one map per mark: {id, tool, ink, points: [[x, y], …], text}, as `markVariant`
// writes it; a map that is no mark is skipped.

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "tovi/annotation/ToviInkMark.h"

namespace tovi {

QVariantMap markVariant(const ToviInkMark& mark);
std::optional<ToviInkMark> markFromVariant(const QVariant& value);
QVariantList marksVariant(const std::vector<ToviInkMark>& marks);

class ToviMarkDrawingItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviMarkDrawing)
    Q_PROPERTY(QVariantList marks READ marks WRITE setMarks NOTIFY marksChanged)

public:
    explicit ToviMarkDrawingItem(QQuickItem* parent = nullptr);

    QVariantList marks() const { return variants_; }
    void setMarks(const QVariantList& marks);
    // Whether `point` (item coordinates) touches the mark at `index` of `marks`.
    Q_INVOKABLE bool hits(int index, QPointF point) const;

    void paint(QPainter* painter) override;

signals:
    void marksChanged();

private:
    QVariantList variants_;
    std::vector<ToviInkMark> marks_;
};

} // namespace tovi
