#pragma once

// The canvas the stream screen places the live picture in: it sizes and positions its content
// (the display view with the input overlay on top) fitted, zoomed or 1:1, and publishes the pan
// bar's state for the screen's sliders and zoom button. Zoom and 1:1 belong to the session (menus
// and shortcuts change them too); the pan positions belong to the canvas and return to the
// top-left corner when the source or the display changes or zoom and 1:1 are left. Main thread.
#include <QPointer>
#include <QQuickItem>

#include "input/surfaces/CanvasLayout.h"

namespace tovi {

class VideoCanvas : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* content READ content WRITE setContent NOTIFY layoutChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY layoutChanged)
    Q_PROPERTY(bool actualPixels READ actualPixels WRITE setActualPixels NOTIFY layoutChanged)
    Q_PROPERTY(QSizeF videoSize READ videoSize WRITE setVideoSize NOTIFY layoutChanged)
    Q_PROPERTY(double horizontal READ horizontal WRITE setHorizontal NOTIFY layoutChanged)
    Q_PROPERTY(double vertical READ vertical WRITE setVertical NOTIFY layoutChanged)
    Q_PROPERTY(QString sourceKey READ sourceKey WRITE setSourceKey NOTIFY layoutChanged)
    Q_PROPERTY(bool panBar READ panBar NOTIFY layoutChanged)
    Q_PROPERTY(bool horizontalSlider READ horizontalSlider NOTIFY layoutChanged)
    Q_PROPERTY(bool verticalSlider READ verticalSlider NOTIFY layoutChanged)
    Q_PROPERTY(bool zoomReset READ zoomReset NOTIFY layoutChanged)
    Q_PROPERTY(QString zoomTitle READ zoomTitle NOTIFY layoutChanged)
public:
    explicit VideoCanvas(QQuickItem* parent = nullptr);

    QQuickItem* content() const { return content_; }
    void setContent(QQuickItem* item);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    bool actualPixels() const { return actualPixels_; }
    void setActualPixels(bool on);
    QSizeF videoSize() const { return videoSize_; }
    void setVideoSize(QSizeF size);
    double horizontal() const { return horizontal_; }
    void setHorizontal(double value);
    double vertical() const { return vertical_; }
    void setVertical(double value);
    // Names what is shown (the source and the Mac display); a change returns the pan to the corner.
    QString sourceKey() const { return sourceKey_; }
    void setSourceKey(const QString& key);
    // Used only while the canvas is not in a window.
    void setDisplayScale(double scale);

    const CanvasLayout& layout() const { return layout_; }
    bool panBar() const { return layout_.panBar; }
    bool horizontalSlider() const { return layout_.horizontalSlider; }
    bool verticalSlider() const { return layout_.verticalSlider; }
    bool zoomReset() const { return layout_.zoomReset; }
    QString zoomTitle() const { return QString::fromStdString(CanvasLayout::zoomTitle(zoom_)); }
    double pixelsPerPoint() const;

    // The zoom button: asks the session to return to 1×.
    Q_INVOKABLE void resetZoom() { emit zoomResetRequested(); }

signals:
    void layoutChanged();
    void zoomResetRequested();

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void relayout();
    void resetPan();

    QQuickItem* area_; // the picture area above the bar, clipped
    QPointer<QQuickItem> content_;
    double zoom_ = 1;
    bool actualPixels_ = false;
    QSizeF videoSize_;
    double horizontal_ = 0;
    double vertical_ = 0;
    QString sourceKey_;
    double displayScale_ = 1;
    CanvasLayout layout_;
};

} // namespace tovi
