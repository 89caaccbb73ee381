#pragma once

// What the window's recording bar shows and does: stop a running recording, then save the
// finished movie where the person picks (moved, not copied) or discard it. Main thread.

#include <memory>

#include <QObject>
#include <QString>
#include <QUrl>

namespace tovi {

class RecordingToggle;

class RecordingBarModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool hasMovie READ hasMovie NOTIFY changed)
    Q_PROPERTY(QUrl movie READ movie NOTIFY changed)
    Q_PROPERTY(QString mediaError READ mediaError NOTIFY changed)
    // Where the save dialog opens: the person's videos folder, with the movie's own name.
    Q_PROPERTY(QUrl videosFolder READ videosFolder CONSTANT)
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY changed)

public:
    RecordingBarModel(std::shared_ptr<RecordingToggle> toggle, QString videosFolder, QObject* parent = nullptr);
    // The window goes: a movie it still offered can no longer be reached, so it is deleted.
    ~RecordingBarModel() override;

    bool recording() const;
    bool hasMovie() const;
    QUrl movie() const;
    QString mediaError() const;
    QUrl videosFolder() const { return QUrl::fromLocalFile(videosFolder_); }
    QUrl suggestedFile() const;

    // Makes the videos folder when it is missing, so the save dialog opens there; returns it.
    Q_INVOKABLE QUrl prepareVideosFolder() const;
    // The record command of the session.
    Q_INVOKABLE void toggle();
    // Moves the movie to `destination` (a local file). On failure the movie stays offered and the
    // reason becomes the media error; false then.
    Q_INVOKABLE bool save(const QUrl& destination);
    // Deletes the movie the bar showed (`shown`) and forgets it; a deletion error is ignored.
    Q_INVOKABLE void discard(const QUrl& shown);

    // The toggle changed.
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    void notify();
    std::shared_ptr<RecordingToggle> toggle_;
    QString videosFolder_;
};

} // namespace tovi
