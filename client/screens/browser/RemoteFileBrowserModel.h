#pragma once

// What the Mac's file browser sheet shows of the session's file browser, and its commands: the
// folder, its places, its items (filtered by the search as typed), the transfer and its progress,
// and the finished download waiting for the save sheet. Every name and message from the Mac is
// cleaned for display here. It keeps no transfer state: the session's browser owns it. The
// search only filters the folder already listed; it sends nothing. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace tovi {

class RemoteFileBrowser;
class StreamClient;
struct ToviRemoteFileEntry;

class RemoteFileBrowserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings panel")
    // The settings panel offers the browser: the Mac serves it, takes input, and the session is not view-only.
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasFolder READ hasFolder NOTIFY changed)
    Q_PROPERTY(bool hasParent READ hasParent NOTIFY changed)
    // {title, path, current} per place of the Mac.
    Q_PROPERTY(QVariantList roots READ roots NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    // {index, name, subtitle, folder} per item the search lets through, in the listing's order.
    Q_PROPERTY(QVariantList shown READ shown NOTIFY changed)
    // What the list says when nothing is shown.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // A listing is on its way and nothing is listed yet.
    Q_PROPERTY(bool spinning READ spinning NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Where the last download went, when the person did not choose a place; not an error.
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool transferring READ transferring NOTIFY changed)
    Q_PROPERTY(QString transferLabel READ transferLabel NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // A finished download waiting for the save sheet: its name, "" when none.
    Q_PROPERTY(QString downloadedName READ downloadedName NOTIFY changed)
    Q_PROPERTY(QUrl downloadsFolder READ downloadsFolder CONSTANT)
    // Where the upload picker opens: the person's home folder, never the program's working folder.
    Q_PROPERTY(QUrl homeFolder READ homeFolder CONSTANT)

public:
    static constexpr std::size_t nameLimit = 255;    // a file name's characters, cleaned
    static constexpr std::size_t messageLimit = 300; // the Mac's messages

    // `downloads`: the person's downloads folder, where a download goes when no place was chosen.
    RemoteFileBrowserModel(StreamClient& client, std::shared_ptr<RemoteFileBrowser> browser,
                           std::filesystem::path downloads, QObject* parent = nullptr);
    ~RemoteFileBrowserModel() override;

    bool offered() const;
    QString title() const;
    bool hasFolder() const;
    bool hasParent() const;
    QVariantList roots() const;
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    QVariantList shown() const;
    QString emptyText() const;
    bool spinning() const;
    QString error() const;
    QString note() const { return note_; }
    bool transferring() const;
    QString transferLabel() const;
    double progress() const;
    QString downloadedName() const;
    QUrl downloadsFolder() const;
    static QUrl homeFolder();

    // The sheet appeared: the folder last shown is listed again (the Mac chooses the first).
    Q_INVOKABLE void appear();
    // A place of the roots bar, the folder above, or the current folder again.
    Q_INVOKABLE void openRoot(int index);
    Q_INVOKABLE void openParent();
    Q_INVOKABLE void refresh();
    // An item of the listing (by its index there): a folder is listed, a file downloaded.
    Q_INVOKABLE void openEntry(int index);
    Q_INVOKABLE void upload(const QUrl& file);
    Q_INVOKABLE void cancel();
    // The save sheet chose `target`; or it was dismissed: the download stays, in the downloads folder.
    Q_INVOKABLE void saveDownloaded(const QUrl& target);
    Q_INVOKABLE void keepDownloaded();
    // The sheet closed: a finished download no one saved is kept as a dismissed save sheet keeps it.
    Q_INVOKABLE void closed();

    // A file's subtitle: its size, and when known, " · " and the time it was changed.
    static QString subtitle(const ToviRemoteFileEntry& entry);
    // Whether a name is let through by the search `text` (trimmed; empty lets everything through).
    static bool matches(const QString& name, const QString& text);

signals:
    void changed();

private:
    void browserChanged();

    QPointer<StreamClient> client_;
    std::shared_ptr<RemoteFileBrowser> browser_;
    std::filesystem::path downloads_;
    QString searchText_;
    QString note_;
};

} // namespace tovi
