// The offering end of the file channel: queues, batches, offers, chunks and the folder walk.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/ChannelOperation.h"
#include "files/ChannelPaths.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/files/ToviFileChannel.h"

namespace tovi {

void ToviFileChannel::offer(const Path& item) {
    offer(std::vector<Path>{item});
}

// Starts a queue of items, and does nothing unless the channel is idle. Several items are
// described up front when the peer supports batches, and one that cannot be described ends the
// attempt before anything is offered.
void ToviFileChannel::offer(const std::vector<Path>& items) {
    Operation operation(*this);
    if (state_.phase != Phase::idle || items.empty()) return;
    if (items.size() > 1 && state_.supportsBatches) {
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
        if (validBatch(described)) state_.batchItems = std::move(described);
    }
    pendingFiles_.assign(items.begin(), items.end());
    state_.remainingFiles = pendingFiles_.size();
    offerNext();
}

// Takes the next queued item, opens it and offers it. The opened file or folder source is kept for
// the requests that follow the peer's acceptance.
void ToviFileChannel::offerNext() {
    if (pendingFiles_.empty()) return;
    const Path item = std::move(pendingFiles_.front());
    pendingFiles_.pop_front();
    state_.remainingFiles = pendingFiles_.size();
    // The peer knows batch items by the ids in the list, so the offer must reuse the listed one.
    if (!state_.batchItems.empty()) transfer_ = state_.batchItems[state_.batchIndex].id;
    if (access_->begin(item)) scopedURL_ = item;

    struct stat status {};
    if (::stat(item.c_str(), &status) != 0) return cancelWith(ToviFileError::posix(errno));
    if (!valid(ChannelPaths::lastComponent(item))) return cancelWith(ToviFileError::invalidFileName());

    if (S_ISDIR(status.st_mode)) {
        if (!state_.supportsFolders) return cancelWith(ToviFileError::unsupportedFeature("對方不支援接收資料夾。"));
        auto opened = ToviFolderSource::open(item);
        if (auto* error = std::get_if<ToviFileError>(&opened)) return cancelWith(*error);
        folderSource_ = std::get<std::unique_ptr<ToviFolderSource>>(std::move(opened));
        state_.isFolder = true;
        // A folder is offered with size 0, which is also what the receiver demands.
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
        // The size comes from the open descriptor, so it belongs to the file that will actually be
        // read.
        return sendOffer(item, static_cast<std::int64_t>(opened.st_size));
    }
    // Devices, sockets, pipes and the like end up here.
    cancelWith(ToviFileError::invalidFileName());
}

void ToviFileChannel::sendOffer(const Path& item, std::int64_t length) {
    const Uuid offerID = transfer_ ? *transfer_ : Uuid::random();
    const auto itemName = ChannelPaths::lastComponent(item);
    // The list was made earlier, and the peer compares each offer with it. An item listed at 500
    // bytes that now has 501 is cancelled here.
    if (!state_.batchItems.empty() &&
        !(BatchItem{offerID, itemName, length, state_.isFolder} == state_.batchItems[state_.batchIndex])) {
        return cancel("來源項目已變更");
    }
    transfer_ = offerID;
    state_.name = itemName;
    state_.size = length;
    // A folder now has count and size both 0, which is the state folderNext needs for its first
    // step.
    state_.count = 0;
    state_.note.clear();
    state_.phase = Phase::waiting;

    Packet packet(Packet::Kind::offer, offerID);
    packet.name = itemName;
    packet.size = length;
    if (state_.isFolder) packet.isFolder = true;
    if (!state_.batchItems.empty()) {
        packet.batchID = state_.batchItems.front().id;
        // Later offers carry the batch id without the list, since the peer kept the list from the
        // first one.
        if (state_.batchIndex == 0) {
            packet.items = state_.batchItems;
            if (!ToviFileRules::fitsOfferLimit(packet)) {
                // Too large to list: this item and the rest go one by one.
                packet.items.reset();
                packet.batchID.reset();
                state_.batchItems.clear();
            }
        }
    }
    transmit(packet);
}

// Answers a request for the chunk at the current count. The first request also marks acceptance
// and moves the phase from waiting to sending. A message prepared ahead is sent if it matches;
// otherwise the chunk is read now.
void ToviFileChannel::serveNext(const Packet& packet) {
    // The offset must equal what has been sent so far, so a repeated or skipped request cancels.
    // An item with nothing left to send is refused too.
    const bool inStep = (state_.phase == Phase::waiting || state_.phase == Phase::sending) && packet.offset &&
                        *packet.offset == state_.count && state_.count < state_.size && handle_;
    if (!inStep) return cancel("傳輸進度不一致");
    state_.phase = Phase::sending;
    if (prepared_ && prepared_->transfer == *transfer_ && prepared_->offset == state_.count) {
        auto message = std::move(prepared_->message);
        state_.count += prepared_->length;
        prepared_.reset();
        // The message was prepared with timestamp 0; the real time is written at sending, over the
        // header space already in the buffer.
        StreamMessage::writeHeader(message.data(), StreamMessageKind::toviFile, clock_(), false,
                                   static_cast<std::uint32_t>(message.size() - StreamMessage::headerLength));
        sendMessage_(std::move(message));
        handOver();
        return prepareAhead();
    }
    prepared_.reset();
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(state_.size - state_.count, static_cast<std::int64_t>(ToviFileRules::chunkByteLimit)));
    if (const int error = readChunk(state_.count, want)) return cancelWith(ToviFileError::posix(error));
    // The file ended before its offered size, so the promised bytes can no longer be supplied.
    if (chunk_.empty()) return cancel("來源檔案已變更");

    Packet reply(Packet::Kind::chunk, *transfer_);
    // The offset must be taken before count moves past this chunk.
    reply.offset = state_.count;
    state_.count += static_cast<std::int64_t>(chunk_.size());
    reply.bytes = std::move(chunk_);
    chunk_ = Bytes();
    transmit(reply);
    // The buffer comes back for the next read when the send closure did not keep it.
    if (reply.bytes && reply.bytes->capacity() >= want) chunk_ = std::move(*reply.bytes);
    prepareAhead();
}

// Reads up to length bytes into chunk_ and returns 0 or an errno value. pread takes its own
// offset, so reading ahead does not disturb a later read. If 100 bytes are wanted and the reads
// give 60 and then end of file, the result is success with 60 bytes in chunk_.
int ToviFileChannel::readChunk(std::int64_t offset, std::size_t length) {
    chunk_.resize(length);
    std::size_t got = 0;
    while (got < length) {
        const auto n = ::pread(handle_.fd(), chunk_.data() + got, length - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            chunk_.clear();
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    chunk_.resize(got);
    return 0;
}

// Reads and encodes the next chunk before it is requested. The count stays unchanged, because the
// chunk is not sent until serveNext finds a matching request.
void ToviFileChannel::prepareAhead() {
    // Only a whole message can be made ahead, and only while more of the item remains.
    if (!sendMessage_ || !handle_ || state_.count >= state_.size) return;
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(state_.size - state_.count, static_cast<std::int64_t>(ToviFileRules::chunkByteLimit)));
    // A failed or short read is left for the request to meet, which reads again.
    if (readChunk(state_.count, want) != 0 || chunk_.empty()) return;
    Packet ahead(Packet::Kind::chunk, *transfer_);
    ahead.offset = state_.count;
    ahead.bytes = std::move(chunk_);
    // The length and the message must be taken from the bytes before the buffer is handed back to
    // chunk_ below.
    prepared_ = Prepared{*transfer_, state_.count, static_cast<std::int64_t>(ahead.bytes->size()), ahead.message(0)};
    chunk_ = std::move(*ahead.bytes);
}

void ToviFileChannel::senderSaved() {
    if (state_.phase != Phase::waiting && state_.phase != Phase::sending) return;
    // A saved report that comes before all bytes, or before a folder's end mark, is ignored.
    if (state_.count != state_.size || (state_.isFolder && !folderEndSent_)) return;
    if (pendingFiles_.empty()) {
        const auto note = state_.batchItems.empty()
                              ? std::string("對方已收到檔案")
                              : "對方已收到全部 " + std::to_string(state_.batchItems.size()) + " 項";
        return finish(note, false);
    }
    clearItem();
    // The index must advance before offerNext, which uses it to pick the listed id.
    if (!state_.batchItems.empty()) ++state_.batchIndex;
    offerNext();
}

// Advances the folder walk by one entry each time the peer asks. It is refused while the current
// entry still has bytes to send, or after the end was announced.
void ToviFileChannel::folderNext() {
    const bool inStep = folderSource_ && !folderEndSent_ &&
                        (state_.phase == Phase::waiting || state_.phase == Phase::sending) &&
                        state_.count == state_.size;
    if (!inStep) return cancel("資料夾進度不一致");
    if (handle_) {
        if (const int error = handle_.close()) return cancelWith(ToviFileError::posix(error));
    }
    auto step = folderSource_->next();
    if (auto* error = std::get_if<ToviFileError>(&step)) return cancelWith(*error);
    if (auto* entry = std::get_if<ToviFolderSource::Entry>(&step)) {
        const bool folder = entry->isFolder();
        // A prepared message is matched by transfer and offset alone, and both can recur in the
        // next entry, so an old one must not remain.
        prepared_.reset();
        handle_ = std::move(entry->handle);
        state_.currentEntry = ChannelPaths::joined(entry->components);
        state_.count = 0;
        state_.size = entry->size;
        state_.phase = Phase::sending;
        // A file with content is then requested through serveNext; a folder or an empty file
        // brings the next call here.
        Packet packet(Packet::Kind::folderEntry, *transfer_);
        packet.components = std::move(entry->components);
        packet.size = state_.size;
        packet.isFolder = folder;
        return transmit(packet);
    }
    // senderSaved accepts the peer's report for a folder once this is set.
    folderEndSent_ = true;
    transmit(Packet(Packet::Kind::folderEnd, *transfer_));
}

} // namespace tovi
