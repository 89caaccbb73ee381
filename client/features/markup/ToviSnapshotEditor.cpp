/*
 * Collects freehand strokes over one captured picture and writes both together as a PNG. Points
 * are stored as fractions of the shown picture, so the same strokes fit the screen and the
 * full-size export alike. A stroke grows point by point and joins the finished ones when it ends.
 * Export has two steps: the render fills a PNG buffer, then the buffer is written to the chosen
 * file.
 */
#include "ToviSnapshotEditor.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

#include "RecordingFolder.h"

namespace tovi {

ToviSnapshotEditor::ToviSnapshotEditor(QImage image, QObject* parent)
    : QObject(parent), id_(QUuid::createUuid().toString(QUuid::WithoutBraces)), image_(std::move(image)) {}

// The stroke in progress is added even when it has no points yet; draw() skips empty strokes.
std::vector<ToviSnapshotEditor::Stroke> ToviSnapshotEditor::allStrokes() const {
    auto out = lines_;
    out.push_back(drawing_);
    return out;
}

void ToviSnapshotEditor::addPoint(QPointF location, QSizeF shown) {
    auto fraction = [](double value, double extent) {
        // On a picture shown 400 wide, x = 100 gives 0.25, and x = 500 gives 1.25, clamped to 1.
        // An extent of 1 or less is not divided by, which also keeps zero out of the division; the
        // value then counts as the fraction itself.
        return std::clamp(extent > 1 ? value / extent : value, 0.0, 1.0);
    };
    drawing_.push_back({fraction(location.x(), shown.width()), fraction(location.y(), shown.height())});
    emit changed();
}

void ToviSnapshotEditor::endStroke() {
    lines_.push_back(std::move(drawing_));
    // A moved-from vector has no promised content, so it is emptied here before the next stroke
    // begins.
    drawing_.clear();
    emit changed();
}

// Works on finished strokes only; the one under the finger stays.
void ToviSnapshotEditor::undo() {
    if (lines_.empty()) return;
    lines_.pop_back();
    emit changed();
}

QUrl ToviSnapshotEditor::suggestedFile() {
    // The pictures folder when the person has one, else the home folder.
    auto folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(folder + "/Tovi.png");
}

// A picture 1920 wide gets a line of 6; one 400 wide would get 1.25 and is raised to 2.
double ToviSnapshotEditor::lineWidth(double width) { return std::max(width / 320.0, 2.0); }

QPainterPath ToviSnapshotEditor::draw(const std::vector<Stroke>& strokes, QSizeF size) {
    QPainterPath path;
    for (const auto& stroke : strokes) {
        if (stroke.empty()) continue;
        path.moveTo(stroke.front().x() * size.width(), stroke.front().y() * size.height());
        for (std::size_t i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke[i].x() * size.width(), stroke[i].y() * size.height());
    }
    return path;
}

QImage ToviSnapshotEditor::render() const {
    if (image_.isNull()) return {};
    // The strokes are painted on this converted image, so image_ keeps the bare capture and a
    // later render starts from it again.
    QImage out = image_.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull()) return {};
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(Qt::red), lineWidth(out.width()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPath(draw(allStrokes(), out.size()));
    return out;
}

bool ToviSnapshotEditor::prepareExport() {
    // Emptied first, so a failed render cannot leave an earlier picture to be written by
    // exportTo().
    png_.clear();
    const QImage rendered = render();
    QBuffer buffer(&png_);
    if (rendered.isNull() || !buffer.open(QIODevice::WriteOnly) || !rendered.save(&buffer, "PNG") || png_.isEmpty()) {
        png_.clear();
        setMessage("無法輸出這張截圖");
        return false;
    }
    return true;
}

bool ToviSnapshotEditor::exportTo(const QUrl& file) {
    // A PNG already prepared is written as it is. Strokes changed since then get into the file
    // only through another prepareExport().
    if (png_.isEmpty() && !prepareExport()) return false;
    // A whole path may be typed into the dialog's name field, as the movie's save takes it.
    const auto typed = typedDestination(file.toString().toStdString(), QDir::homePath().toStdString());
    if (!typed) {
        setMessage("只能儲存到這台電腦上的檔案");
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an existing file of that name untouched.
    QSaveFile out(QString::fromStdString(typed->string()));
    if (!out.open(QIODevice::WriteOnly) || out.write(png_) != png_.size() || !out.commit()) {
        setMessage(out.errorString());
        return false;
    }
    setMessage({});
    return true;
}

void ToviSnapshotEditor::setMessage(const QString& text) {
    if (message_ == text) return;
    message_ = text;
    emit changed();
}

} // namespace tovi
