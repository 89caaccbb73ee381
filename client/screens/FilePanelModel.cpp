/*
 * Derives the panel's texts and flags from the channel's state at each read, so nothing of a
 * transfer is cached here. The channel's change handler emits changed, which makes the bindings
 * read again. Commands go the other way, straight to the channel, and without a channel they do
 * nothing to a transfer while the getters give empty, false, zero or idle values. Accepting takes
 * two steps, beginAccept and then acceptInto, tied together by the offer's ID.
 */
#include "FilePanelModel.h"

#include <QLocale>

namespace tovi {

using Phase = ToviFileChannel::Phase;

FilePanelModel::~FilePanelModel() {
    // The handler captures this, and the shared channel may outlive the model, so an empty one
    // takes its place.
    if (channel_) channel_->setChangeHandler([] {});
}

void FilePanelModel::setChannel(std::shared_ptr<ToviFileChannel> channel) {
    if (channel == channel_) return;
    // The old channel must stop reporting here before it is let go, since others may keep it
    // running.
    if (channel_) channel_->setChangeHandler([] {});
    channel_ = std::move(channel);
    // An accept begun on the old channel must not carry over to an offer of the new one.
    choosingOffer_.reset();
    errorText_.clear();
    if (channel_) channel_->setChangeHandler([this] { emit changed(); });
    emit changed();
}

QString FilePanelModel::title() const {
    return channel_ ? "檔案傳輸 · " + QString::fromStdString(channel_->state().peer) : QString();
}

QString FilePanelModel::phase() const {
    if (!channel_) return "idle";
    switch (channel_->state().phase) {
    case Phase::idle: return "idle";
    case Phase::offered: return "offered";
    case Phase::waiting: return "waiting";
    case Phase::sending: return "sending";
    case Phase::receiving: return "receiving";
    case Phase::awaitingNextItem: return "awaitingNextItem";
    }
    return "idle";
}

QString FilePanelModel::itemLine() const {
    if (!channel_) return {};
    const auto& state = channel_->state();
    if (state.phase == Phase::awaitingNextItem) return "等待下一個項目";
    const auto name = QString::fromStdString(state.name);
    return state.isFolder ? name : name + " · " + byteCount(state.size);
}

QString FilePanelModel::entry() const {
    return channel_ && channel_->state().isFolder ? QString::fromStdString(channel_->state().currentEntry) : QString();
}

bool FilePanelModel::isFolder() const { return channel_ && channel_->state().isFolder; }

QString FilePanelModel::batchLine() const {
    if (!channel_ || channel_->state().batchItems.empty()) return {};
    const auto& state = channel_->state();
    const auto count = QString::number(state.batchItems.size());
    if (state.phase == Phase::offered) return "本批共 " + count + " 項";
    // batchIndex counts from zero: index 0 in a batch of 3 reads as item 1 of 3. While the batch
    // is only offered no item is current, so the branch above gives the total alone.
    return "第 " + QString::number(state.batchIndex + 1) + " 項，共 " + count + " 項";
}

QStringList FilePanelModel::batchNames() const {
    QStringList names;
    if (!channel_) return names;
    for (const auto& item : channel_->state().batchItems) names << QString::fromStdString(item.name);
    return names;
}

QString FilePanelModel::queueLine() const {
    // A batch already shows its count in batchLine, so this line covers only files queued without
    // one.
    if (!channel_ || !channel_->state().batchItems.empty() || channel_->state().remainingFiles < 1) return {};
    return "另有 " + QString::number(channel_->state().remainingFiles) + " 個檔案等待傳送";
}

double FilePanelModel::progress() const {
    if (!channel_) return 0;
    const auto& state = channel_->state();
    // The floor of 1 keeps an empty file from dividing by zero: 0 of 0 bytes gives 0.
    return double(state.count) / double(std::max<std::int64_t>(state.size, 1));
}

QString FilePanelModel::note() const { return channel_ ? QString::fromStdString(channel_->state().note) : QString(); }

bool FilePanelModel::supportsFolders() const { return channel_ && channel_->state().supportsFolders; }

void FilePanelModel::offer(const QList<QUrl>& items) {
    clearError();
    if (!channel_ || items.isEmpty()) return;
    std::vector<ToviFileChannel::Path> paths;
    for (const auto& url : items) {
        // URLs that are not local files are left out, so fewer paths than items may be offered.
        if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
    }
    if (paths.size() == 1) channel_->offer(paths.front());
    else channel_->offer(paths);
}

void FilePanelModel::beginAccept() {
    clearError();
    // With no channel or no pending offer this becomes empty, and acceptInto then ignores the
    // folder.
    choosingOffer_ = channel_ ? channel_->offeredID() : std::nullopt;
}

void FilePanelModel::acceptInto(const QUrl& folder) {
    // The offer may have been withdrawn, answered or replaced while the picker was open.
    if (!channel_ || !choosingOffer_ || channel_->offeredID() != choosingOffer_ || !folder.isLocalFile()) return;
    channel_->accept(folder.toLocalFile().toStdString());
}

void FilePanelModel::cancel() {
    if (channel_) channel_->cancel(cancelNote);
}

void FilePanelModel::pickerFailed(const QString& text) {
    errorText_ = text;
    emit changed();
}

void FilePanelModel::clearError() {
    if (errorText_.isEmpty()) return;
    errorText_.clear();
    emit changed();
}

QString FilePanelModel::byteCount(std::int64_t bytes) {
    if (bytes < 1000) return QString::number(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // Stops at TB, so larger counts keep growing in that unit: 5,000,000,000,000,000 bytes gives
    // 5000 TB.
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    // One decimal only below 10 and from MB up: 1,234,567 becomes 1.2 MB, while 196,000 becomes
    // 196 KB and 12,300,000 becomes 12 MB.
    const int decimals = value < 10 && unit >= 1 ? 1 : 0;
    return QString::number(value, 'f', decimals) + " " + units[unit];
}

} // namespace tovi
