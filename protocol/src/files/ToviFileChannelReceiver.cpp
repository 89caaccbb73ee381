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

// validName refuses a leading dot, so no offered name can equal a staging folder's name.
constexpr const char* stagingPrefix = ".velnor-tovi-";

// Checks that name and size are present before reading them, which lets offeredItem dereference
// both. A folder offer must carry size 0, since its contents are announced later, entry by entry.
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
    // lstat does not follow links, so a dangling link still counts as an existing item.
    struct stat status {};
    return ::lstat(location.c_str(), &status) == 0;
}

} // namespace

// Handles an offer in three situations: idle, waiting for the next batch item, or busy. The packet
// must have an id. State is changed after the checks pass, so a refused offer leaves the fields of
// the current transfer as they were.
void ToviFileChannel::takeOffer(const Packet& packet) {
    const Uuid offer = *packet.id;
    if (state_.phase != Phase::idle) {
        if (state_.phase == Phase::awaitingNextItem && transfer_ == offer) {
            // The next item of the batch: it must be exactly the listed one.
            const bool matches = offerFieldsValid(packet, state_.supportsFolders) && packet.batchID &&
                                 *packet.batchID == state_.batchItems.front().id && !packet.items &&
                                 offeredItem(packet) == state_.batchItems[state_.batchIndex];
            if (!matches) return rejectOffer(offer);
        } else {
            // Busy: refuse this offer only; the transfer in progress goes on.
            return transmit(Packet(Packet::Kind::cancel, offer));
        }
    } else {
        if (!offerFieldsValid(packet, state_.supportsFolders)) return rejectOffer(offer);
        if ((packet.batchID || packet.items) && !takeFirstBatchOffer(packet)) return rejectOffer(offer);
    }
    state_.isFolder = packet.isFolder.value_or(false);
    transfer_ = offer;
    state_.name = *packet.name;
    state_.size = *packet.size;
    state_.count = 0;
    state_.note.clear();
    state_.phase = Phase::offered;
    // The folder was chosen with the first item, so later items of the batch are accepted without
    // asking again.
    if (batchDirectory_) acceptNow(*batchDirectory_);
}

// Checks the list that opens a batch: its id must be the offer's own id, and its first entry must
// describe the offer itself. The list is stored after every check, so a refusal leaves no half-set
// batch behind.
bool ToviFileChannel::takeFirstBatchOffer(const Packet& packet) {
    if (!state_.supportsBatches) return false;
    if (!packet.batchID || *packet.batchID != *packet.id) return false;
    if (!packet.items || !validBatch(*packet.items)) return false;
    if (!(packet.items->front() == offeredItem(packet))) return false;
    if (!state_.supportsFolders) {
        for (const auto& item : *packet.items) {
            if (item.isFolder) return false;
        }
    }
    state_.batchItems = *packet.items;
    return true;
}

void ToviFileChannel::rejectOffer(Uuid offer) {
    transmit(Packet(Packet::Kind::cancel, offer));
    // From idle there is nothing to end; while waiting for a batch item, the mismatch ends the
    // whole batch.
    if (state_.phase == Phase::awaitingNextItem) finish("項目與傳送清單不符", false);
}

void ToviFileChannel::accept(const Path& folder) {
    Operation operation(*this);
    if (state_.phase != Phase::offered || !transfer_) return;
    acceptNow(folder);
}

// Prepares a private staging folder and the item inside it, then sends the first request. The
// first item of a batch also fixes batchDirectory_; later items find it set and skip both branches
// below.
void ToviFileChannel::acceptNow(const Path& folder) {
    if (!state_.batchItems.empty() && !batchDirectory_) {
        if (access_->begin(folder)) batchScope_ = folder;
        batchDirectory_ = folder;
        // All names are checked before any data is asked for, so a clash on the third item is
        // found before the first is transferred.
        for (const auto& item : state_.batchItems) {
            if (existsHere(folder / item.name)) return cancel("目的地已有「" + item.name + "」，無法接收這批項目。");
        }
    } else if (state_.batchItems.empty()) {
        if (access_->begin(folder)) scopedURL_ = folder;
    }
    destination_ = folder / state_.name;

    // Staging sits inside the chosen folder, so the final step can be a rename rather than a copy.
    // Mode 0700 keeps other users out of the unfinished item.
    const Path staging = folder / (stagingPrefix + Uuid::random().string());
    if (::mkdir(staging.c_str(), 0700) != 0) return cancelWith(ToviFileError::posix(errno));
    folder_ = staging;
    const Path staged = staging / state_.name;

    if (state_.isFolder) {
        if (::mkdir(staged.c_str(), 0777) != 0) return cancelWith(ToviFileError::posix(errno));
        stagedRoot_ = staged;
        // The entries are created relative to this descriptor, so a later change to the path does
        // not redirect them.
        stagedRootFd_ = FileHandle(::open(staged.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!stagedRootFd_) return cancelWith(ToviFileError::posix(errno));
        state_.phase = Phase::receiving;
        return transmit(Packet(Packet::Kind::folderNext, *transfer_));
    }
    // O_EXCL makes the open fail if the name exists, so no earlier content is written over.
    FileHandle file(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return cancelWith(ToviFileError::posix(errno));
    handle_ = std::move(file);
    state_.phase = Phase::receiving;
    askOrComplete(*transfer_);
}

// Decides what follows once the current bytes are stored: request the next chunk, save a finished
// single file, or request the next folder entry. An empty file has count 0 and size 0, so it is
// saved without any chunk.
void ToviFileChannel::askOrComplete(Uuid transfer) {
    if (state_.count < state_.size) {
        Packet packet(Packet::Kind::next, transfer);
        packet.offset = state_.count;
        return transmit(packet);
    }
    if (!state_.isFolder) return saveTransfer(transfer);
    if (handle_) {
        // A finished entry reaches the disk before the folder can be moved into place.
        if (state_.size > 0 && ::fdatasync(handle_.fd()) != 0) return cancelWith(ToviFileError::posix(errno));
        if (const int error = handle_.close()) return cancelWith(ToviFileError::posix(error));
    }
    transmit(Packet(Packet::Kind::folderNext, transfer));
}

void ToviFileChannel::storeChunk(const Packet& packet) { storeChunk(packet, nullptr); }

// Stores one chunk from either a decoded packet or an undecoded one, where incoming is set and the
// length is worked out from the base64 text. All limits are checked on that length before anything
// is decoded.
void ToviFileChannel::storeChunk(const Packet& packet, const Packet::Incoming* incoming) {
    const auto known = incoming ? incoming->length()
                                : (packet.bytes ? std::optional(packet.bytes->size()) : std::nullopt);
    const std::size_t length = known.value_or(0); // 0 is refused below
    // Chunks must arrive in order and stay inside the announced size. With size 100 and count 60,
    // offset 60 and length 40 fit; length 41 or offset 50 cancels. Subtracting count from size
    // avoids an overflow that adding length to count could cause.
    const bool fits = state_.phase == Phase::receiving && handle_ && packet.offset && *packet.offset == state_.count &&
                      length > 0 && length <= ToviFileRules::chunkByteLimit &&
                      static_cast<std::int64_t>(length) <= state_.size - state_.count;
    if (!fits) return cancel("檔案片段無法接收");
    state_.count += static_cast<std::int64_t>(length);
    const auto transfer = *transfer_;
    const bool more = state_.count < state_.size;
    if (more) {
        // Ask for the next chunk first, so the decoding and the disk write overlap its trip; a
        // chunk that then cannot be decoded or written still cancels before the next is looked at.
        Packet next(Packet::Kind::next, transfer);
        next.offset = state_.count;
        transmit(next);
        handOver();
    }
    // The count has already moved on by the predicted length, so a different decoded size would
    // put later offsets out of step.
    if (incoming && (!incoming->decodeInto(incoming_) || incoming_.size() != length))
        return cancel("檔案片段無法接收");
    if (const int error = handle_.write(incoming ? incoming_ : *packet.bytes)) return cancelWith(ToviFileError::posix(error));
    // What is written goes on to the disk as the file grows, so its final flush is short.
    if (*packet.offset == 0) writtenBack_ = 0;
    if (state_.count - writtenBack_ >= writebackStep) {
        handle_.startWriteback(writtenBack_, state_.count - writtenBack_);
        writtenBack_ = state_.count;
    }
    // The last chunk must be written before this call, which flushes and closes the file.
    if (!more) askOrComplete(transfer);
}

// A chunk for the current transfer is stored straight from its base64 text when no other operation
// is running. Everything else is decoded in full and takes the ordinary route; if that fails, the
// transfer is cancelled when the chunk belonged to it.
void ToviFileChannel::receive(const Packet::Incoming& incoming) {
    const auto& packet = incoming.packet();
    const bool chunkHere = packet.kind == Packet::Kind::chunk && packet.id && transfer_ && *transfer_ == *packet.id;
    // Inside another operation the packet waits in the inbox, whole.
    if (!incoming.undecoded() || !chunkHere || depth_ > 0) {
        if (auto whole = incoming.whole()) return receive(*whole);
        if (chunkHere) cancel("檔案片段無法接收");
        return;
    }
    Operation operation(*this);
    storeChunk(packet, &incoming);
}

void ToviFileChannel::folderEntry(const Packet& packet) {
    // An open handle_ means the previous entry is unfinished, so a new one is refused. Folders
    // must announce size 0.
    const bool fits = state_.phase == Phase::receiving && stagedRoot_ && !handle_ && packet.components &&
                      ToviFolderSource::valid(*packet.components) && packet.isFolder && packet.size &&
                      *packet.size >= 0 && (!*packet.isFolder || *packet.size == 0);
    if (!fits) return cancel("無法接收資料夾項目");
    const auto& components = *packet.components;
    state_.currentEntry = ChannelPaths::joined(components);
    // Within a folder, count and size describe the current entry, not the whole transfer.
    state_.count = 0;
    state_.size = *packet.size;

    // Resolve the parent below the staged top folder one directory at a time, never through a link.
    int parent = stagedRootFd_.fd();
    FileHandle held;
    // For components a, b, c this opens a, then b inside a, and c is created in b. Parents must
    // have been announced earlier; a missing one fails here and cancels.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        FileHandle step(::openat(parent, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!step) return cancelWith(ToviFileError::posix(errno));
        // held owns the open directory while parent borrows its descriptor number.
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
    // A folder or an empty file has nothing to fetch, so this asks for the next entry at once.
    askOrComplete(*transfer_);
}

void ToviFileChannel::folderEnd() {
    if (state_.phase != Phase::receiving || !stagedRoot_ || handle_) return cancel("資料夾傳輸未完成");
    saveTransfer(*transfer_);
}

// Moves the staged item to its final name, then either waits for the next batch item or finishes,
// and last reports it as saved. The id comes by value because transfer_ may already name the next
// item when the report is built.
void ToviFileChannel::saveTransfer(Uuid transfer) {
    if (!folder_ || !destination_) return cancel("無法取得儲存位置");
    if (handle_) {
        // The whole file reaches the disk before it appears under its final name.
        if (::fdatasync(handle_.fd()) != 0) return cancelWith(ToviFileError::posix(errno));
        if (const int error = handle_.close()) return cancelWith(ToviFileError::posix(error));
    }
    stagedRootFd_.reset();
    if (const int error = ExclusiveRename::move(*folder_ / state_.name, *destination_)) {
        return cancelWith(ToviFileError::posix(error));
    }
    // In a batch of three, indexes 0 and 1 lead on to the next item and index 2 finishes. A single
    // item has an empty list, so it reaches the last branch.
    if (state_.batchIndex + 1 < state_.batchItems.size()) {
        clearItem();
        ++state_.batchIndex;
        transfer_ = state_.batchItems[state_.batchIndex].id;
        state_.phase = Phase::awaitingNextItem;
    } else if (!state_.batchItems.empty()) {
        finish("已儲存全部 " + std::to_string(state_.batchItems.size()) + " 項", true);
    } else {
        finish("已儲存 " + state_.name, true);
    }
    Packet saved(Packet::Kind::saved, transfer);
    transmit(saved);
}

} // namespace tovi
