/*
 * Translates one file channel's state into lines, lists and signals for the panel, and passes the
 * panel's commands back to it. The getters read the channel afresh each time and give empty or
 * idle values when there is none; channelStateChanged tells the views when to read again.
 * setChannel swaps the channel together with the call model made from it. Accepting takes two
 * steps, beginAccept before the folder picker and acceptInto after it, tied together by the
 * remembered offer.
 */
#include "FilePanelModel.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include "tovi/session/SafeText.h"

namespace tovi {

using Phase = ToviFileChannel::Phase;

namespace {
QString clean(const std::string& text, std::size_t limit) { return QString::fromStdString(SafeText::label(text, limit)); }
} // namespace

FilePanelModel::~FilePanelModel() {
    call_.reset();
    // The channel is shared and may outlive this object, so the handler that captured `this` must
    // be replaced.
    if (channel_) channel_->setChangeHandler([] {});
}

void FilePanelModel::setChannel(std::shared_ptr<ToviFileChannel> channel) {
    // Setting the same channel again keeps its call model, the remembered offer and the error
    // line.
    if (channel == channel_) return;
    // From here the old channel can no longer report into a panel that shows another one.
    if (channel_) channel_->setChangeHandler([] {});
    call_.reset();
    channel_ = std::move(channel);
    choosingOffer_.reset();
    errorText_.clear();
    if (channel_) channel_->setChangeHandler([this] { channelStateChanged(); });
    // Reading the channel's call makes it; a files-only connection carries one too.
    if (channel_) {
        // The call model takes the camera preview as it is now, so setCameraPreview has to come
        // before setChannel to reach this call. It has no parent; `call_` alone owns it.
        if (auto call = ToviCall::from(channel_->call())) call_.reset(new CallPanelModel(std::move(call), preview_));
    }
    // Sent once the channel, call and error line are all in place, since views read them back
    // during the signal.
    emit channelChanged();
    channelStateChanged();
}

void FilePanelModel::channelStateChanged() {
    const auto* messages = channel_ ? &channel_->state().messages : nullptr;
    const auto last = messages && !messages->empty() ? std::optional(messages->back().id) : std::nullopt;
    const auto count = messages ? messages->size() : 0;
    // Both values are needed: a line added while an old one is dropped keeps the count but changes
    // the last id, and losing an earlier line changes only the count. A mere progress update
    // changes neither, so the chat is not rebuilt for it.
    if (last != lastMessage_ || count != messageCount_) {
        lastMessage_ = last;
        messageCount_ = count;
        emit messagesChanged();
    }
    emit changed();
}

QString FilePanelModel::title() const { return channel_ ? "檔案傳輸 · " + peer() : QString(); }

QString FilePanelModel::channelID() const {
    return channel_ ? QString::fromStdString(channel_->state().id.string()) : QString();
}

QString FilePanelModel::peer() const {
    return channel_ ? clean(channel_->state().peer, SafeText::labelLimit) : QString();
}

QString FilePanelModel::name() const { return channel_ ? clean(channel_->state().name, nameLimit) : QString(); }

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
    // Reached only by a value outside the phases listed above.
    return "idle";
}

QString FilePanelModel::itemLine() const {
    if (!channel_) return {};
    const auto& state = channel_->state();
    if (state.phase == Phase::awaitingNextItem) return "等待下一個項目";
    // A file reads as its name and size, such as "a.txt · 1.2 MB"; a folder shows its name alone.
    return state.isFolder ? name() : name() + " · " + byteCount(state.size);
}

QString FilePanelModel::entry() const {
    return channel_ && channel_->state().isFolder ? clean(channel_->state().currentEntry, entryLimit) : QString();
}

bool FilePanelModel::isFolder() const { return channel_ && channel_->state().isFolder; }

QString FilePanelModel::batchLine() const {
    if (!channel_ || channel_->state().batchItems.empty()) return {};
    const auto& state = channel_->state();
    const auto count = QString::number(state.batchItems.size());
    // An offered batch has no current item yet, so only its total is given.
    if (state.phase == Phase::offered) return "本批共 " + count + " 項";
    // `batchIndex` counts from zero: index 1 in a batch of 5 reads as item 2 of 5.
    return "第 " + QString::number(state.batchIndex + 1) + " 項，共 " + count + " 項";
}

QStringList FilePanelModel::batchNames() const {
    QStringList names;
    if (!channel_) return names;
    for (const auto& item : channel_->state().batchItems) names << clean(item.name, nameLimit);
    return names;
}

QVariantList FilePanelModel::batchItems() const {
    QVariantList items;
    if (!channel_) return items;
    for (const auto& item : channel_->state().batchItems)
        items << QVariantMap{{"name", clean(item.name, nameLimit)}, {"folder", item.isFolder}};
    return items;
}

QVariantList FilePanelModel::messages() const {
    QVariantList lines;
    if (!channel_) return lines;
    for (const auto& message : channel_->state().messages) {
        lines << QVariantMap{{"id", QString::fromStdString(message.id.string())},
                             {"outgoing", message.outgoing},
                             {"sender", message.outgoing ? QString("我") : peer()},
                             {"text", QString::fromStdString(message.text)}};
    }
    return lines;
}

bool FilePanelModel::chatTooLong(const QString& draft) {
    // Counted in UTF-8 bytes rather than characters: 100 common Chinese characters take 300 bytes.
    return std::size_t(draft.toUtf8().size()) > ToviFileChannel::chatByteLimit;
}

// Trimming serves only the blank test; surrounding spaces still count towards the length.
bool FilePanelModel::chatSendable(const QString& draft) { return !draft.trimmed().isEmpty() && !chatTooLong(draft); }

void FilePanelModel::sendMessage(const QString& draft) {
    if (channel_) channel_->sendMessage(draft.toStdString());
}

void FilePanelModel::background() {
    if (call_) call_->leaveIfJoined();
}

QString FilePanelModel::queueLine() const {
    // A batch has its own position line, so the queue line appears only without one.
    if (!channel_ || !channel_->state().batchItems.empty() || channel_->state().remainingFiles < 1) return {};
    return "另有 " + QString::number(channel_->state().remainingFiles) + " 個檔案等待傳送";
}

double FilePanelModel::progress() const {
    if (!channel_) return 0;
    const auto& state = channel_->state();
    // A size of zero divides by 1 instead, so an empty file gives 0 rather than an undefined
    // value. With 250 of 1000 bytes the result is 0.25.
    return double(state.count) / double(std::max<std::int64_t>(state.size, 1));
}

QString FilePanelModel::note() const { return channel_ ? QString::fromStdString(channel_->state().note) : QString(); }

bool FilePanelModel::supportsFolders() const { return channel_ && channel_->state().supportsFolders; }

void FilePanelModel::offer(const QList<QUrl>& items) {
    // An earlier error goes away even when nothing is sent.
    clearError();
    if (!channel_ || items.isEmpty()) return;
    std::vector<ToviFileChannel::Path> paths;
    for (const auto& url : items) {
        // URLs that are not local files are left out, and the rest keep the picker's order.
        if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
    }
    // The choice depends on the paths kept, so two URLs of which one is local go out as a single
    // item.
    if (paths.size() == 1) channel_->offer(paths.front());
    else channel_->offer(paths);
}

void FilePanelModel::beginAccept() {
    clearError();
    // With no offer pending this stays empty, and acceptInto then does nothing.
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
    // Returning early spares the views a change signal when there was no error to remove.
    if (errorText_.isEmpty()) return;
    errorText_.clear();
    emit changed();
}

QString FilePanelModel::byteCount(std::int64_t bytes) {
    if (bytes < 1000) return QString::number(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    // Counts of 1000 or more enter the loop at least once, so the index is 0 or higher when a unit
    // is read.
    int unit = -1;
    // Stops at the last unit, so 5000 TB stays "5000 TB".
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    // One decimal is kept only below 10 and from MB up: 1,234,567 gives "1.2 MB", 12,345,678 gives
    // "12 MB" and 1,200 gives "1 KB".
    const int decimals = value < 10 && unit >= 1 ? 1 : 0;
    return QString::number(value, 'f', decimals) + " " + units[unit];
}

QUrl FilePanelModel::homeFolder() {
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

QUrl FilePanelModel::downloadsFolder() {
    const auto downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The system can name a downloads folder that does not exist, so it is checked before use.
    return QDir(downloads).exists() ? QUrl::fromLocalFile(downloads) : homeFolder();
}

} // namespace tovi
