/*
 * Runs the channel to one peer: it routes arriving packets, publishes state, ends transfers and
 * carries chat lines and call frames. Packets enter through receive(), which queues those that
 * arrive while another operation is running, and dispatch() matches transfer packets to the
 * current id before acting on them. Cancelling locally or by the peer leads to finish(), which
 * clears the item first and the batch after it. Outgoing packets leave through transmit().
 */
#include "tovi/files/ToviFileChannel.h"

#include <sys/stat.h>
#include <thread>

#include "files/ChannelOperation.h"
#include "files/ChannelPaths.h"
#include "tovi/core/Log.h"
#include "tovi/core/StreamMessage.h"

namespace tovi {

ToviFileChannel::ToviFileChannel(std::string peer, bool supportsChat, bool supportsFolders, bool supportsBatches,
                                 bool filesOnly, Send send)
    : transmit_(std::move(send)) {
    state_.peer = std::move(peer);
    state_.supportsBatches = supportsBatches;
    state_.supportsFolders = supportsFolders;
    state_.supportsChat = supportsChat && !filesOnly;
    state_.filesOnly = filesOnly;
}

ToviFileChannel::~ToviFileChannel() {
    // The call's sender holds a weak reference to this, so frames it produces from here on are
    // dropped.
    self_.reset(); // the call's sender goes quiet first
    clearItem();
    if (batchScope_) access_->end(*batchScope_);
}

void ToviFileChannel::setMessageSend(SendMessage send, std::function<double()> clock) {
    sendMessage_ = std::move(send);
    // The fallback clock lets transmit() call clock_ without testing it.
    clock_ = clock ? std::move(clock) : [] { return 0.0; };
}

void ToviFileChannel::transmit(const Packet& packet) {
    // Once set, the message sender takes the place of the one given to the constructor.
    if (sendMessage_) return sendMessage_(packet.message(clock_()));
    transmit_(packet);
}

void ToviFileChannel::handOver() {
    // The connection's own thread takes a message that was just handed to it on whatever core
    // is free; when that is this thread's core, it waits until this thread stops. Stopping once
    // here lets it send before the disk work and the encoding that follow.
    if (sendMessage_) std::this_thread::yield();
}

void ToviFileChannel::setScopedAccess(std::shared_ptr<SecurityScopedAccess> access) {
    access_ = access ? std::move(access) : SecurityScopedAccess::system();
}

std::optional<Uuid> ToviFileChannel::offeredID() const {
    if (state_.phase == Phase::offered) return transfer_;
    return std::nullopt;
}

void ToviFileChannel::receive(const Packet& packet) {
    Operation operation(*this);
    // A packet arriving in the middle of an operation waits in the inbox, so it cannot change
    // state under the running code. The outermost Operation dispatches it on ending.
    if (operation.nested()) {
        inbox_.push_back(packet);
        return;
    }
    dispatch(packet);
}

void ToviFileChannel::dispatch(const Packet& packet) {
    using Kind = Packet::Kind;
    switch (packet.kind) {
    case Kind::call:
        if (!state_.filesOnly && packet.bytes) {
            if (auto endpoint = call()) endpoint->receive(*packet.bytes);
        }
        return;
    case Kind::chat:
        if (packet.text) appendMessage(*packet.text, false);
        return;
    case Kind::ready:
        return; // the owner binds channels; nothing for the channel to do
    default:
        break;
    }
    if (!packet.id) return;
    // An offer brings a new id, so it has to be handled before the comparison with the current
    // transfer.
    if (packet.kind == Kind::offer) {
        takeOffer(packet);
        return;
    }
    // batchIndex is one past the item just saved: at 2, that item is batchItems[1]. Testing for
    // more than 0 keeps the subtraction from wrapping.
    if (packet.kind == Kind::cancel && state_.phase == Phase::awaitingNextItem && state_.batchIndex > 0 &&
        state_.batchItems[state_.batchIndex - 1].id == *packet.id) {
        // The sender gave up on the item we just saved, before our `saved` reached it: the batch
        // is over, not waiting for an offer that will never come.
        return finish("傳輸已取消", false);
    }
    // Drops late packets that belong to a transfer already ended or replaced.
    if (!transfer_ || *transfer_ != *packet.id) return;
    switch (packet.kind) {
    case Kind::next:
        serveNext(packet);
        break;
    case Kind::chunk:
        storeChunk(packet);
        break;
    case Kind::saved:
        senderSaved();
        break;
    case Kind::cancel:
        finish("傳輸已取消", false);
        break;
    case Kind::folderNext:
        folderNext();
        break;
    case Kind::folderEntry:
        folderEntry(packet);
        break;
    case Kind::folderEnd:
        folderEnd();
        break;
    default:
        break;
    }
}

void ToviFileChannel::cancel(const std::string& note) {
    Operation operation(*this);
    if (transfer_) {
        // Sent before finish(), which forgets the id the peer needs.
        transmit(Packet(Packet::Kind::cancel, *transfer_));
    }
    finish(note, false);
}

void ToviFileChannel::finish(const std::string& note, bool completed) {
    Operation operation(*this);
    // Read before the batch fields are reset below. If 3 items were saved and the batch then stops
    // early, the note gains a suffix with that 3; a completed batch keeps its plain note.
    const std::size_t saved = batchDirectory_ ? state_.batchIndex : 0;
    if (transfer_ || state_.phase != Phase::idle)
        Log::debug(Log::Tag::files, "transfer of " + state_.name + " ended: " + note);
    // Goes before the batch scope ends, so the item's temporary files are removed while that
    // access is still held.
    clearItem();
    pendingFiles_.clear();
    state_.remainingFiles = 0;
    if (batchScope_) access_->end(*batchScope_);
    batchScope_.reset();
    batchDirectory_.reset();
    state_.batchItems.clear();
    state_.batchIndex = 0;
    state_.phase = Phase::idle;
    state_.note = saved == 0 || completed ? note : note + "（先前已儲存 " + std::to_string(saved) + " 項）";
}

void ToviFileChannel::clearItem() {
    folderSource_.reset();
    stagedRoot_.reset();
    stagedRootFd_.reset();
    state_.isFolder = false;
    state_.currentEntry.clear();
    folderEndSent_ = false;
    // The file is closed before its folder is removed, and access to the item's own location ends
    // after that.
    handle_.reset();
    prepared_.reset();
    if (folder_) {
        std::error_code ignored;
        std::filesystem::remove_all(*folder_, ignored);
    }
    if (scopedURL_) access_->end(*scopedURL_);
    scopedURL_.reset();
    folder_.reset();
    transfer_.reset();
    destination_.reset();
}

bool ToviFileChannel::appendMessage(std::string_view text, bool outgoing) {
    if (!state_.supportsChat) return false;
    auto line = ToviFileRules::chatLine(text);
    if (!line) return false;
    // Makes room by dropping the oldest line, so the history stays within chatLineLimit.
    if (state_.messages.size() >= chatLineLimit) state_.messages.pop_front();
    state_.messages.push_back(ChatMessage{Uuid::random(), outgoing, std::move(*line)});
    return true;
}

void ToviFileChannel::sendMessage(std::string_view text) {
    Operation operation(*this);
    if (!appendMessage(text, true)) return;
    Packet packet(Packet::Kind::chat);
    // Sends the stored line, already trimmed, so the peer receives the text that is shown here.
    packet.text = state_.messages.back().text;
    transmit(packet);
}

std::shared_ptr<ToviCallEndpoint> ToviFileChannel::call() {
    // The endpoint is created on first use and then kept; without a factory the result is null.
    if (!call_ && callFactory_) {
        std::weak_ptr<ToviFileChannel*> weak = self_;
        call_ = callFactory_([weak](Bytes frame) {
            const auto self = weak.lock();
            if (!self) return;
            Packet packet(Packet::Kind::call);
            packet.bytes = std::move(frame);
            (*self)->transmit(packet);
        });
    }
    return call_;
}

std::variant<ToviFileChannel::BatchItem, ToviFileError> ToviFileChannel::describe(const Path& item,
                                                                                  SecurityScopedAccess& access) {
    // A refusal does not stop the attempt, but end() is called just when begin() succeeded, to
    // keep the two paired.
    const bool granted = access.begin(item);
    // This error stands unless replaced below, and so covers both a bad name and an item that is
    // neither a file nor a folder.
    std::variant<BatchItem, ToviFileError> result = ToviFileError::invalidFileName();
    struct stat status {};
    // stat follows symbolic links, so a link is described by its target's type and size but under
    // its own name.
    if (::stat(item.c_str(), &status) != 0) {
        result = ToviFileError::posix(errno);
    } else {
        const auto name = ChannelPaths::lastComponent(item);
        const bool folder = S_ISDIR(status.st_mode);
        if (valid(name) && (folder || S_ISREG(status.st_mode))) {
            // Folders report size 0, as validBatch requires.
            result = BatchItem{Uuid::random(), name, folder ? 0 : static_cast<std::int64_t>(status.st_size), folder};
        }
    }
    if (granted) access.end(item);
    return result;
}

} // namespace tovi
