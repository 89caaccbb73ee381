// The receiving end of the file channel: taking and refusing offers, staging, chunks, folder
// entries and the exclusive move into place.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/ChannelOperation.h"
#include "files/ChannelPaths.h"
#include "tovi/files/ExclusiveRename.h"
#include "tovi/files/ToviFileChannel.h"

namespace tovi {

namespace {

constexpr const char* stagingPrefix = ".velnor-tovi-";

bool offerFieldsValid(const ToviFileChannelPacket& offer, bool supportsFolders) {
    if (!offer.name || !ToviFileRules::validName(*offer.name)) return false;
    if (!offer.size || *offer.size < 0) return false;
    if (offer.isFolder.value_or(false) && (!supportsFolders || *offer.size != 0)) return false;
    return true;
}

ToviFileBatchItem offeredItem(const ToviFileChannelPacket& offer) {
    return {*offer.id, *offer.name, *offer.size, offer.isFolder.value_or(false)};
}

bool existsHere(const std::filesystem::path& location) {
    struct stat status {};
    return ::lstat(location.c_str(), &status) == 0;
}

} // namespace

void ToviFileChannel::takeOffer(const Packet& packet) {
    const Uuid offer = *packet.id;
    if (phase_ != Phase::idle) {
        if (phase_ == Phase::awaitingNextItem && transfer_ == offer) {
            // The next item of the batch: it must be exactly the listed one.
            const bool matches = offerFieldsValid(packet, supportsFolders_) && packet.batchID &&
                                 *packet.batchID == batchItems_.front().id && !packet.items &&
                                 offeredItem(packet) == batchItems_[batchIndex_];
            if (!matches) return rejectOffer(offer);
        } else {
            // Busy: refuse this offer only; the transfer in progress goes on.
            return transmit(Packet(Packet::Kind::cancel, offer));
        }
    } else {
        if (!offerFieldsValid(packet, supportsFolders_)) return rejectOffer(offer);
        if ((packet.batchID || packet.items) && !takeFirstBatchOffer(packet)) return rejectOffer(offer);
    }
    isFolder_ = packet.isFolder.value_or(false);
    transfer_ = offer;
    name_ = *packet.name;
    size_ = *packet.size;
    count_ = 0;
    note_.clear();
    phase_ = Phase::offered;
    if (batchDirectory_) acceptNow(*batchDirectory_);
}

bool ToviFileChannel::takeFirstBatchOffer(const Packet& packet) {
    if (!supportsBatches_) return false;
    if (!packet.batchID || *packet.batchID != *packet.id) return false;
    if (!packet.items || !validBatch(*packet.items)) return false;
    if (!(packet.items->front() == offeredItem(packet))) return false;
    if (!supportsFolders_) {
        for (const auto& item : *packet.items) {
            if (item.isFolder) return false;
        }
    }
    batchItems_ = *packet.items;
    return true;
}

void ToviFileChannel::rejectOffer(Uuid offer) {
    transmit(Packet(Packet::Kind::cancel, offer));
    if (phase_ == Phase::awaitingNextItem) finish("項目與傳送清單不符", false);
}

void ToviFileChannel::accept(const Path& folder) {
    Operation operation(*this);
    if (phase_ != Phase::offered || !transfer_) return;
    acceptNow(folder);
}

void ToviFileChannel::acceptNow(const Path& folder) {
    if (!batchItems_.empty() && !batchDirectory_) {
        if (access_->begin(folder)) batchScope_ = folder;
        batchDirectory_ = folder;
        for (const auto& item : batchItems_) {
            if (existsHere(folder / item.name)) return cancel("目的地已有「" + item.name + "」，無法接收這批項目。");
        }
    } else if (batchItems_.empty()) {
        if (access_->begin(folder)) scopedURL_ = folder;
    }
    destination_ = folder / name_;

    const Path staging = folder / (stagingPrefix + Uuid::random().string());
    if (::mkdir(staging.c_str(), 0700) != 0) return cancelWith(ToviFileError::posix(errno));
    folder_ = staging;
    const Path staged = staging / name_;

    if (isFolder_) {
        if (::mkdir(staged.c_str(), 0777) != 0) return cancelWith(ToviFileError::posix(errno));
        stagedRoot_ = staged;
        stagedRootFd_ = FileHandle(::open(staged.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!stagedRootFd_) return cancelWith(ToviFileError::posix(errno));
        phase_ = Phase::receiving;
        return transmit(Packet(Packet::Kind::folderNext, *transfer_));
    }
    FileHandle file(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return cancelWith(ToviFileError::posix(errno));
    handle_ = std::move(file);
    phase_ = Phase::receiving;
    askOrComplete(*transfer_);
}

void ToviFileChannel::askOrComplete(Uuid transfer) {
    if (count_ < size_) {
        Packet packet(Packet::Kind::next, transfer);
        packet.offset = count_;
        return transmit(packet);
    }
    if (!isFolder_) return saveTransfer(transfer);
    if (handle_) {
        // A finished entry reaches the disk before the folder can be moved into place.
        if (size_ > 0 && ::fdatasync(handle_.fd()) != 0) return cancelWith(ToviFileError::posix(errno));
        if (const int error = handle_.close()) return cancelWith(ToviFileError::posix(error));
    }
    transmit(Packet(Packet::Kind::folderNext, transfer));
}

void ToviFileChannel::storeChunk(const Packet& packet) {
    const bool fits = phase_ == Phase::receiving && handle_ && packet.offset && *packet.offset == count_ &&
                      packet.bytes && !packet.bytes->empty() && packet.bytes->size() <= ToviFileRules::chunkByteLimit &&
                      static_cast<std::int64_t>(packet.bytes->size()) <= size_ - count_;
    if (!fits) return cancel("檔案片段無法接收");
    if (const int error = handle_.write(*packet.bytes)) return cancelWith(ToviFileError::posix(error));
    count_ += static_cast<std::int64_t>(packet.bytes->size());
    askOrComplete(*transfer_);
}

void ToviFileChannel::folderEntry(const Packet& packet) {
    const bool fits = phase_ == Phase::receiving && stagedRoot_ && !handle_ && packet.components &&
                      ToviFolderSource::valid(*packet.components) && packet.isFolder && packet.size &&
                      *packet.size >= 0 && (!*packet.isFolder || *packet.size == 0);
    if (!fits) return cancel("無法接收資料夾項目");
    const auto& components = *packet.components;
    currentEntry_ = ChannelPaths::joined(components);
    count_ = 0;
    size_ = *packet.size;

    // Resolve the parent below the staged top folder one directory at a time, never through a link.
    int parent = stagedRootFd_.fd();
    FileHandle held;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        FileHandle step(::openat(parent, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!step) return cancelWith(ToviFileError::posix(errno));
        held = std::move(step);
        parent = held.fd();
    }
    const auto& last = components.back();
    if (*packet.isFolder) {
        if (::mkdirat(parent, last.c_str(), 0777) != 0) return cancelWith(ToviFileError::posix(errno));
    } else {
        FileHandle file(::openat(parent, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file) return cancelWith(ToviFileError::posix(errno));
        handle_ = std::move(file);
    }
    askOrComplete(*transfer_);
}

void ToviFileChannel::folderEnd() {
    if (phase_ != Phase::receiving || !stagedRoot_ || handle_) return cancel("資料夾傳輸未完成");
    saveTransfer(*transfer_);
}

void ToviFileChannel::saveTransfer(Uuid transfer) {
    if (!folder_ || !destination_) return cancel("無法取得儲存位置");
    if (handle_) {
        // The whole file reaches the disk before it appears under its final name.
        if (::fdatasync(handle_.fd()) != 0) return cancelWith(ToviFileError::posix(errno));
        if (const int error = handle_.close()) return cancelWith(ToviFileError::posix(error));
    }
    stagedRootFd_.reset();
    if (const int error = ExclusiveRename::move(*folder_ / name_, *destination_)) {
        return cancelWith(ToviFileError::posix(error));
    }
    if (batchIndex_ + 1 < batchItems_.size()) {
        clearItem();
        ++batchIndex_;
        transfer_ = batchItems_[batchIndex_].id;
        phase_ = Phase::awaitingNextItem;
    } else if (!batchItems_.empty()) {
        finish("已儲存全部 " + std::to_string(batchItems_.size()) + " 項", true);
    } else {
        finish("已儲存 " + name_, true);
    }
    Packet saved(Packet::Kind::saved, transfer);
    transmit(saved);
}

} // namespace tovi
