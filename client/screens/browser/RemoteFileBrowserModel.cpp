/*
 * Presents the remote browser's state to the file dialog and turns the dialog's choices into calls
 * on the browser. Listings, transfers and errors are read from the browser's state whenever asked;
 * the model itself holds just the search text, the note and the downloads folder. A browser change
 * or a client state change emits changed, and the view reads again. Rows refer to entries by
 * index, and a finished download is either saved to a chosen place or kept in the downloads
 * folder.
 */
#include "screens/browser/RemoteFileBrowserModel.h"

#include <QDateTime>
#include <QLocale>
#include <QStandardPaths>

#include "screens/files/FilePanelModel.h"
#include "session/RemoteFileBrowser.h"
#include "session/StreamClient.h"
#include "tovi/session/SafeText.h"

namespace tovi {

namespace {

// Names and messages from the browser's state pass through SafeText::label with a length limit
// before they are shown; paths used in requests stay as they are.
QString shownText(const std::string& text, std::size_t limit) {
    return QString::fromStdString(SafeText::label(text, limit));
}

QString shownName(const std::string& name) { return shownText(name, RemoteFileBrowserModel::nameLimit); }

// A file the dialog chose; the desktop's own dialog gives a typed name as a bare path.
std::optional<std::filesystem::path> localFile(const QUrl& url) {
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
    // An absolute path without a scheme counts as local, so /home/a.txt is taken; a bare a.txt is
    // refused because nothing says which folder it is relative to.
    if (url.scheme().isEmpty() && url.path().startsWith('/')) return url.path().toStdString();
    return std::nullopt;
}

} // namespace

RemoteFileBrowserModel::RemoteFileBrowserModel(StreamClient& client, std::shared_ptr<RemoteFileBrowser> browser,
                                               std::filesystem::path downloads, QObject* parent)
    : QObject(parent), client_(&client), browser_(std::move(browser)), downloads_(std::move(downloads)) {
    // The browser is shared and may outlive this model, so the destructor replaces this handler,
    // which captures this.
    browser_->changed = [this] { browserChanged(); };
    // offered depends on the client's input permission and view-only mode as well as on the
    // browser, so client changes must refresh the bindings too.
    connect(&client, &StreamClient::stateChanged, this, &RemoteFileBrowserModel::changed);
}

RemoteFileBrowserModel::~RemoteFileBrowserModel() { browser_->changed = [] {}; }

void RemoteFileBrowserModel::browserChanged() { emit changed(); }

bool RemoteFileBrowserModel::offered() const {
    return client_ && browser_->state().supportsFileBrowser && client_->hostAllowsRemoteInput() && !client_->viewOnly();
}

QString RemoteFileBrowserModel::title() const {
    const auto& name = browser_->state().displayName;
    const auto shown = name ? shownName(*name) : QString();
    // A name can also come out empty after shownName, and the default title covers that case as
    // well as a missing name.
    return shown.isEmpty() ? QStringLiteral("Mac 檔案") : shown;
}

bool RemoteFileBrowserModel::hasFolder() const { return browser_->state().path.has_value(); }
bool RemoteFileBrowserModel::hasParent() const { return browser_->state().parentPath.has_value(); }

QVariantList RemoteFileBrowserModel::roots() const {
    QVariantList out;
    const auto& state = browser_->state();
    for (const auto& root : state.roots)
        out.push_back(QVariantMap{{"title", shownName(root.title)}, {"current", state.path == root.path}});
    return out;
}

void RemoteFileBrowserModel::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    emit changed();
}

bool RemoteFileBrowserModel::matches(const QString& name, const QString& text) {
    const auto wanted = text.trimmed();
    // Surrounding spaces do not count and neither does case: " Doc " finds "mydocs". A blank
    // search matches every name.
    return wanted.isEmpty() || name.contains(wanted, Qt::CaseInsensitive);
}

QString RemoteFileBrowserModel::subtitle(const ToviRemoteFileEntry& entry) {
    if (entry.isDirectory) return QStringLiteral("資料夾");
    auto line = FilePanelModel::byteCount(static_cast<std::int64_t>(entry.size));
    // A time of zero or less counts as unknown, and the line then holds the size alone.
    if (entry.modifiedAt > 0) {
        // modifiedAt is in seconds with a possible fraction and Qt wants milliseconds: 1.5 becomes
        // 1500.
        const auto when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(entry.modifiedAt * 1000));
        line += " · " + QLocale().toString(when, QLocale::ShortFormat);
    }
    return line;
}

QVariantList RemoteFileBrowserModel::shown() const {
    QVariantList out;
    const auto& entries = browser_->state().entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto name = shownName(entries[i].name);
        // The search looks at the name as shown, so what a person can read in the row is what
        // matches.
        if (!matches(name, searchText_)) continue;
        // The index is the place in the full list, not in the filtered one: if only the third
        // entry matches, its row carries 2, and openEntry(2) finds the same entry.
        out.push_back(QVariantMap{{"index", static_cast<int>(i)},
                                  {"name", name},
                                  {"subtitle", subtitle(entries[i])},
                                  {"folder", entries[i].isDirectory}});
    }
    return out;
}

QString RemoteFileBrowserModel::emptyText() const {
    // The search as typed, not trimmed.
    if (!searchText_.isEmpty()) return "找不到符合「" + searchText_ + "」的項目";
    return QStringLiteral("此資料夾沒有項目");
}

bool RemoteFileBrowserModel::spinning() const {
    const auto& state = browser_->state();
    // A refresh of a folder with entries still listed keeps them on view instead of showing the
    // spinner.
    return state.loading && state.entries.empty();
}

QString RemoteFileBrowserModel::error() const {
    const auto& error = browser_->state().error;
    return error ? shownText(*error, messageLimit) : QString();
}

bool RemoteFileBrowserModel::transferring() const { return browser_->state().transferLabel.has_value(); }

QString RemoteFileBrowserModel::transferLabel() const {
    const auto& label = browser_->state().transferLabel;
    return label ? shownText(*label, nameLimit + 8) : QString();
}

double RemoteFileBrowserModel::progress() const { return browser_->state().transferProgress; }

QString RemoteFileBrowserModel::downloadedName() const {
    const auto& state = browser_->state();
    if (!state.downloadedFile) return {};
    const auto name = shownName(state.downloadedName);
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QUrl RemoteFileBrowserModel::downloadsFolder() const {
    return QUrl::fromLocalFile(QString::fromStdString(downloads_.string()));
}

QUrl RemoteFileBrowserModel::homeFolder() {
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

void RemoteFileBrowserModel::appear() {
    note_.clear();
    // Lists the current folder again, or passes no path when none has been opened yet. Unlike
    // refresh, appearing also clears the old note.
    browser_->browseRemoteFiles(browser_->state().path);
}

void RemoteFileBrowserModel::openRoot(int index) {
    const auto& roots = browser_->state().roots;
    // The index comes from the view and may be older than the current roots, so one out of range
    // is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= roots.size()) return;
    browser_->browseRemoteFiles(roots[static_cast<std::size_t>(index)].path);
}

void RemoteFileBrowserModel::openParent() {
    // The path is copied out first, because the new listing may replace the state it came from.
    if (const auto parent = browser_->state().parentPath) browser_->browseRemoteFiles(parent);
}

void RemoteFileBrowserModel::refresh() { browser_->browseRemoteFiles(browser_->state().path); }

void RemoteFileBrowserModel::openEntry(int index) {
    const auto& entries = browser_->state().entries;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
    // A copy: listing or downloading may replace the entries.
    const auto entry = entries[static_cast<std::size_t>(index)];
    if (entry.isDirectory) return browser_->browseRemoteFiles(entry.path);
    note_.clear();
    browser_->downloadRemoteFile(entry);
}

void RemoteFileBrowserModel::upload(const QUrl& file) {
    const auto local = localFile(file);
    // An upload needs a folder to go into, so nothing happens before one has been listed.
    if (!local || !browser_->state().path) return;
    note_.clear();
    browser_->uploadRemoteFile(*local, browser_->state().path);
}

void RemoteFileBrowserModel::cancel() { browser_->cancelRemoteBrowserTransfer(); }

void RemoteFileBrowserModel::saveDownloaded(const QUrl& target) {
    const auto local = localFile(target);
    // Without a usable target the download goes to the downloads folder, so a dismissed choice
    // does not lose it.
    if (!local) return keepDownloaded();
    browser_->saveDownloadedBrowserFile(*local);
}

void RemoteFileBrowserModel::keepDownloaded() {
    // Read before the browser is asked to keep the file, so the failure note has the name whatever
    // that call does to the state.
    const auto name = downloadedName();
    if (name.isEmpty()) return;
    if (const auto kept = browser_->keepDownloadedBrowserFile(downloads_)) {
        // The note takes the name from the returned path, which is where the file really ended up,
        // rather than the name it arrived with.
        note_ = "已保留在下載資料夾：" + QString::fromStdString(kept->filename().string());
    } else {
        // Nowhere to keep it: it stays where it arrived until the session ends.
        note_ = "無法存到下載資料夾：" + name;
    }
    emit changed();
}

// Closing with a download still held keeps it like a dismissed save; with none held, this does
// nothing.
void RemoteFileBrowserModel::closed() { keepDownloaded(); }

} // namespace tovi
