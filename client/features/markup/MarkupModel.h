#pragma once

// One window's screenshots and live annotation, for its screens: the screenshot being marked up
// (taken from the picture on screen), and the Mac's annotation session with this device's drawing
// over it — the marks shown, the toolbar's choices, the drags that become marks and the packets
// that go to the Mac. The choices of tool, ink and text stay for the window's life. Main thread.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "AnnotationDrafting.h"
#include "ToviSnapshotEditor.h"
#include "session/SessionPort.h"

namespace tovi {

class SessionServices;

class MarkupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per window, made by its session")
    // The Mac has an annotation session open: its marks are shown over the picture.
    Q_PROPERTY(bool annotationsOpen READ annotationsOpen NOTIFY changed)
    Q_PROPERTY(QString annotationSession READ annotationSession NOTIFY changed)
    Q_PROPERTY(bool annotating READ annotating NOTIFY changed)
    // The canvas takes drags and the toolbar shows: annotating and not view-only.
    Q_PROPERTY(bool drawing READ drawing NOTIFY changed)
    // The settings panel offers live annotation.
    Q_PROPERTY(bool canAnnotate READ canAnnotate NOTIFY changed)
    Q_PROPERTY(QVariantList marks READ marks NOTIFY changed)
    Q_PROPERTY(bool hasMarks READ hasMarks NOTIFY changed)
    Q_PROPERTY(QString tool READ tool WRITE setTool NOTIFY changed)
    Q_PROPERTY(int ink READ ink WRITE setInk NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QStringList toolLabels READ toolLabels CONSTANT)
    Q_PROPERTY(QStringList inkLabels READ inkLabels CONSTANT)
    // The screenshot being marked up, or null.
    Q_PROPERTY(QObject* snapshot READ snapshot NOTIFY snapshotChanged)
    // Why the settings panel's screenshot button opened nothing, or empty.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    MarkupModel(SessionPort port, std::shared_ptr<SessionServices> services, std::function<QImage()> picture,
                QObject* parent = nullptr);
    ~MarkupModel() override;

    bool annotationsOpen() const;
    QString annotationSession() const;
    bool annotating() const;
    bool drawing() const;
    bool canAnnotate() const;
    QVariantList marks() const;
    bool hasMarks() const;
    QString tool() const;
    void setTool(const QString& label);
    int ink() const { return static_cast<int>(choice_.ink); }
    void setInk(int index);
    QString text() const { return QString::fromStdString(choice_.text); }
    void setText(const QString& text);
    QStringList toolLabels() const;
    QStringList inkLabels() const;
    QObject* snapshot() const { return snapshot_.get(); }
    ToviSnapshotEditor* snapshotEditor() const { return snapshot_.get(); }
    QString notice() const { return notice_; }

    // The settings panel's live-annotation button, and the toolbar's "完成" and "清除".
    Q_INVOKABLE void startAnnotating();
    Q_INVOKABLE void finishAnnotating();
    Q_INVOKABLE void clearMarks();
    // One change of a drag over the picture rectangle of `size` (its own coordinates).
    Q_INVOKABLE void drag(QPointF location, QPointF start, QSizeF size, bool ended);
    // Takes the picture on screen into a new screenshot editor; without a picture nothing opens
    // and, for the settings panel (`tellWhenNone`), the notice says so.
    Q_INVOKABLE bool takeSnapshot(bool tellWhenNone);
    Q_INVOKABLE void closeSnapshot();

    // The session's state changed.
    void refresh();

signals:
    void changed();
    void snapshotChanged();

private:
    const ToviAnnotations* state() const;
    void send(const ToviAnnotationPacket& packet);

    SessionPort port_;
    std::shared_ptr<SessionServices> services_;
    std::function<QImage()> picture_;
    AnnotationDrafting drafting_;
    AnnotationDrafting::Choice choice_;
    std::optional<Uuid> shownSession_;
    bool wasAnnotating_ = false;
    std::unique_ptr<ToviSnapshotEditor> snapshot_;
    QString notice_;
};

} // namespace tovi
