// The offering end of the file channel: queues, batches, offers, chunks and the folder walk.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/ChannelOperation.h"
#include "files/ChannelPaths.h"
#include "tovi/files/ToviFileChannel.h"

namespace tovi {

void ToviFileChannel::offer(const Path& item) {
    offer(std::vector<Path>{item});
}

void ToviFileChannel::offer(const std::vector<Path>& items) {
    Operation operation(*this);
    if (phase_ != Phase::idle || items.empty()) return;
    if (items.size() > 1 && supportsBatches_) {
        std::vector<BatchItem> described;
        described.reserve(items.size());
        for (const auto& item : items) {
            auto result = describe(item, *access_);
            if (auto* error = std::get_if<ToviFileError>(&result)) {
                finish(error->description(), false);
                return;
            }
            described.push_back(std::get<BatchItem>(std::move(result)));
        }
        // Items that do not form a batch (a repeated name, say) travel as separate offers.
        if (validBatch(described)) batchItems_ = std::move(described);
    }
    pendingFiles_.assign(items.begin(), items.end());
    offerNext();
}

void ToviFileChannel::offerNext() {
    if (pendingFiles_.empty()) return;
    const Path item = std::move(pendingFiles_.front());
    pendingFiles_.pop_front();
    if (!batchItems_.empty()) transfer_ = batchItems_[batchIndex_].id;
    if (access_->begin(item)) scopedURL_ = item;

    struct stat status {};
    if (::stat(item.c_str(), &status) != 0) return cancelWith(ToviFileError::posix(errno));
    if (!valid(ChannelPaths::lastComponent(item))) return cancelWith(ToviFileError::invalidFileName());

    if (S_ISDIR(status.st_mode)) {
        if (!supportsFolders_) return cancelWith(ToviFileError::unsupportedFeature("對方不支援接收資料夾。"));
        auto opened = ToviFolderSource::open(item);
        if (auto* error = std::get_if<ToviFileError>(&opened)) return cancelWith(*error);
        folderSource_ = std::get<std::unique_ptr<ToviFolderSource>>(std::move(opened));
        isFolder_ = true;
        return sendOffer(item, 0);
    }
    if (S_ISREG(status.st_mode)) {
        // O_NONBLOCK keeps a pipe swapped in after the status read from blocking the open; the
        // type is checked again on the open descriptor. O_NOFOLLOW: a link is refused (ELOOP), as
        // a link to a folder is, never followed to what it names.
        FileHandle file(::open(item.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!file) return cancelWith(ToviFileError::posix(errno));
        struct stat opened {};
        if (::fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode)) return cancelWith(ToviFileError::fileRead());
        ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
        handle_ = std::move(file);
        return sendOffer(item, static_cast<std::int64_t>(opened.st_size));
    }
    cancelWith(ToviFileError::invalidFileName());
}

void ToviFileChannel::sendOffer(const Path& item, std::int64_t length) {
    const Uuid offerID = transfer_ ? *transfer_ : Uuid::random();
    const auto itemName = ChannelPaths::lastComponent(item);
    if (!batchItems_.empty() && !(BatchItem{offerID, itemName, length, isFolder_} == batchItems_[batchIndex_])) {
        return cancel("來源項目已變更");
    }
    transfer_ = offerID;
    name_ = itemName;
    size_ = length;
    count_ = 0;
    note_.clear();
    phase_ = Phase::waiting;

    Packet packet(Packet::Kind::offer, offerID);
    packet.name = itemName;
    packet.size = length;
    if (isFolder_) packet.isFolder = true;
    if (!batchItems_.empty()) {
        packet.batchID = batchItems_.front().id;
        if (batchIndex_ == 0) {
            packet.items = batchItems_;
            if (!ToviFileRules::fitsOfferLimit(packet)) {
                // Too large to list: this item and the rest go one by one.
                packet.items.reset();
                packet.batchID.reset();
                batchItems_.clear();
            }
        }
    }
    transmit(packet);
}

void ToviFileChannel::serveNext(const Packet& packet) {
    const bool inStep = (phase_ == Phase::waiting || phase_ == Phase::sending) && packet.offset &&
                        *packet.offset == count_ && count_ < size_ && handle_;
    if (!inStep) return cancel("傳輸進度不一致");
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(size_ - count_, static_cast<std::int64_t>(ToviFileRules::chunkByteLimit)));
    if (const int error = handle_.read(want, chunk_)) return cancelWith(ToviFileError::posix(error));
    if (chunk_.empty()) return cancel("來源檔案已變更");

    Packet reply(Packet::Kind::chunk, *transfer_);
    reply.offset = count_;
    count_ += static_cast<std::int64_t>(chunk_.size());
    reply.bytes = std::move(chunk_);
    chunk_ = Bytes();
    phase_ = Phase::sending;
    transmit(reply);
    // The buffer comes back for the next read when the send closure did not keep it.
    if (reply.bytes && reply.bytes->capacity() >= want) chunk_ = std::move(*reply.bytes);
}

void ToviFileChannel::senderSaved() {
    if (phase_ != Phase::waiting && phase_ != Phase::sending) return;
    if (count_ != size_ || (isFolder_ && !folderEndSent_)) return;
    if (pendingFiles_.empty()) {
        const auto note = batchItems_.empty() ? std::string("對方已收到檔案")
                                              : "對方已收到全部 " + std::to_string(batchItems_.size()) + " 項";
        return finish(note, false);
    }
    clearItem();
    if (!batchItems_.empty()) ++batchIndex_;
    offerNext();
}

void ToviFileChannel::folderNext() {
    const bool inStep =
        folderSource_ && !folderEndSent_ && (phase_ == Phase::waiting || phase_ == Phase::sending) && count_ == size_;
    if (!inStep) return cancel("資料夾進度不一致");
    if (handle_) {
        if (const int error = handle_.close()) return cancelWith(ToviFileError::posix(error));
    }
    auto step = folderSource_->next();
    if (auto* error = std::get_if<ToviFileError>(&step)) return cancelWith(*error);
    if (auto* entry = std::get_if<ToviFolderSource::Entry>(&step)) {
        const bool folder = entry->isFolder();
        handle_ = std::move(entry->handle);
        currentEntry_ = ChannelPaths::joined(entry->components);
        count_ = 0;
        size_ = entry->size;
        phase_ = Phase::sending;
        Packet packet(Packet::Kind::folderEntry, *transfer_);
        packet.components = std::move(entry->components);
        packet.size = size_;
        packet.isFolder = folder;
        return transmit(packet);
    }
    folderEndSent_ = true;
    transmit(Packet(Packet::Kind::folderEnd, *transfer_));
}

} // namespace tovi
