#pragma once

// The transfer engine of one file channel: offers this end's files, folders and batches to the
// peer, receives the peer's into a folder the user chose, keeps the connection's chat lines and
// carries the frames of the device-to-device call.
//
// The receiving end drives the flow: it asks for each chunk by offset (`next`) and the offering
// end answers each request with exactly one chunk, so one chunk is in flight per transfer. What
// arrives is written into a hidden staging folder (".velnor-tovi-" + UUID, mode 0700) inside the
// chosen folder and moved into place by an exclusive rename after its last byte: nothing is ever
// written outside the chosen folder, nothing is overwritten, and a cancelled or failed transfer
// leaves nothing behind.
//
// Threading: the channel has no thread of its own. Every operation, including `receive`, runs on
// its owner's main thread, and published state changes only there; the change handler runs right
// after an operation changed it. File work is synchronous and bounded by one chunk per step. A
// packet that re-enters the channel through the send closure (a peer wired back to back) is
// queued and handled when the outer operation returns.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tovi/files/FileHandle.h"
#include "tovi/files/SecurityScopedAccess.h"
#include "tovi/media/ToviCallEndpoint.h"
#include "tovi/files/ToviFileChannelPacket.h"
#include "tovi/files/ToviFileError.h"
#include "tovi/files/ToviFileRules.h"
#include "tovi/files/ToviFolderSource.h"
#include "tovi/core/Uuid.h"

namespace tovi {

class ToviFileChannel {
public:
    using Packet = ToviFileChannelPacket;
    using BatchItem = ToviFileBatchItem;
    using Send = std::function<void(const Packet&)>;
    using SendMessage = std::function<void(Bytes message)>;
    using Path = std::filesystem::path;

    enum class Phase {
        idle,             // no transfer
        offered,          // receiver: an offer waits for the user (or a batch item's automatic accept)
        waiting,          // sender: offered, nothing requested yet
        sending,          // sender: a chunk or folder entry went out
        receiving,        // receiver: accepted; chunks or folder entries arrive
        awaitingNextItem, // receiver: a batch item was saved; the next offer is due
    };

    struct ChatMessage {
        Uuid id;
        bool outgoing = false;
        std::string text; // trimmed
        bool operator==(const ChatMessage&) const = default;
    };

    // What the owner shows; it changes only inside the channel's operations, and the change
    // handler runs once after an operation that changed it.
    struct State {
        Uuid id = Uuid::random();
        std::string peer;
        bool supportsBatches = false;
        bool supportsFolders = false;
        bool supportsChat = false; // never in a files-only channel
        bool filesOnly = false;
        std::deque<ChatMessage> messages; // the last chatLineLimit lines
        Phase phase = Phase::idle;
        std::string name;       // the item being offered, sent or received
        std::int64_t size = 0;  // its size, or the current folder entry's
        std::int64_t count = 0; // bytes of it moved so far
        std::string note;       // how the last transfer ended
        bool isFolder = false;
        std::string currentEntry; // a folder's entry in flight, as a relative path
        std::vector<BatchItem> batchItems;
        std::size_t batchIndex = 0;
        std::size_t remainingFiles = 0; // sender: items still to offer after the current one
        bool operator==(const State&) const = default;
    };

    static constexpr std::size_t chatByteLimit = ToviFileRules::chatByteLimit;
    static constexpr std::size_t chatLineLimit = 50;

    // `supportsChat` is kept only when the channel is not files-only. `send` is called once per
    // outgoing packet; it must not destroy the channel.
    ToviFileChannel(std::string peer, bool supportsChat, bool supportsFolders, bool supportsBatches, bool filesOnly,
                    Send send);
    // Removes a staging folder in use, closes files and ends held access; sends nothing.
    ~ToviFileChannel();
    ToviFileChannel(const ToviFileChannel&) = delete;
    ToviFileChannel& operator=(const ToviFileChannel&) = delete;

    // Set by the owner right after construction. The change handler may call the channel's
    // operations but must not destroy it.
    void setCallFactory(ToviCallFactory factory) { callFactory_ = std::move(factory); }
    void setScopedAccess(std::shared_ptr<SecurityScopedAccess> access);
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }
    // The owner takes every packet as its whole `toviFile` message instead (header and payload,
    // stamped by `clock` as it goes out), in place of the `send` closure. The offering end then
    // reads and encodes the next chunk while it waits for the peer to ask for it, so the disk
    // and the encoding overlap the chunk's round trip; the bytes sent are the same.
    void setMessageSend(SendMessage send, std::function<double()> clock);

    // Offers the items in order (a batch when there are several and the peer takes batches).
    // Only while idle; an empty list does nothing.
    void offer(const Path& item);
    void offer(const std::vector<Path>& items);
    // Accepts the pending offer into `folder`. Only while an offer is pending.
    void accept(const Path& folder);
    // Tells the peer (when a transfer exists) and ends the transfer with `note`.
    void cancel(const std::string& note);
    // Ends the transfer, queue and batch locally with `note`, sending nothing.
    void finish(const std::string& note, bool completed);
    // One packet from the peer.
    void receive(const Packet& packet);
    // The same, read with its bytes still undecoded: a chunk's are decoded only after the next
    // chunk was asked for, so their decoding overlaps its trip; chunk bytes that turn out to be
    // no Base64 cancel the transfer, and other packets with such bytes are dropped.
    void receive(const Packet::Incoming& incoming);
    // One chat line typed here; refused lines are neither kept nor sent.
    void sendMessage(std::string_view text);
    // The call carried by this channel, made by the installed factory on first use; null when no
    // factory is installed.
    std::shared_ptr<ToviCallEndpoint> call();

    const State& state() const { return state_; }
    // The pending offer's transfer id, while one waits to be accepted.
    std::optional<Uuid> offeredID() const;

    // The rules and helpers of the offering end.
    static bool valid(std::string_view name) { return ToviFileRules::validName(name); }
    static bool validBatch(const std::vector<BatchItem>& items) { return ToviFileRules::validBatch(items); }
    // The batch item for one location: a new id, its name, its size (0 for a folder).
    static std::variant<BatchItem, ToviFileError>
    describe(const Path& item, SecurityScopedAccess& access = *SecurityScopedAccess::system());

private:
    class Operation;
    friend class Operation;

    // Sender.
    void offerNext();
    void sendOffer(const Path& item, std::int64_t length);
    void serveNext(const Packet& packet);
    void senderSaved();
    void folderNext();
    // Receiver.
    void takeOffer(const Packet& packet);
    bool takeFirstBatchOffer(const Packet& packet);
    void rejectOffer(Uuid offer);
    void acceptNow(const Path& folder);
    void askOrComplete(Uuid transfer);
    void storeChunk(const Packet& packet);
    // The chunk's bytes are still undecoded in `incoming` when it is given.
    void storeChunk(const Packet& packet, const Packet::Incoming* incoming);
    void folderEntry(const Packet& packet);
    void folderEnd();
    void saveTransfer(Uuid transfer);
    // Both.
    void dispatch(const Packet& packet);
    void cancelWith(const ToviFileError& error) { cancel(error.description()); }
    void clearItem();
    bool appendMessage(std::string_view text, bool outgoing);
    void transmit(const Packet& packet);
    // After a message the peer waits for went out, before more work of this step.
    void handOver();
    // Sender: the next chunk, read and encoded ahead of its request (message sends only).
    void prepareAhead();
    int readChunk(std::int64_t offset, std::size_t length);

    State state_;
    std::optional<Path> destination_;
    std::optional<Uuid> transfer_;
    FileHandle handle_;
    std::optional<Path> scopedURL_;
    std::optional<Path> folder_;
    std::unique_ptr<ToviFolderSource> folderSource_;
    std::optional<Path> stagedRoot_;
    FileHandle stagedRootFd_; // receiver: the staged top folder, opened, so entries resolve below it
    bool folderEndSent_ = false;
    std::optional<Path> batchDirectory_;
    std::optional<Path> batchScope_;
    std::deque<Path> pendingFiles_;
    Send transmit_;
    SendMessage sendMessage_;
    std::function<double()> clock_;
    struct Prepared {
        Uuid transfer;
        std::int64_t offset = 0;
        std::int64_t length = 0;
        Bytes message;
    };
    std::optional<Prepared> prepared_;

    std::shared_ptr<SecurityScopedAccess> access_ = SecurityScopedAccess::system();
    ToviCallFactory callFactory_;
    std::shared_ptr<ToviCallEndpoint> call_;
    std::shared_ptr<ToviFileChannel*> self_ =
        std::make_shared<ToviFileChannel*>(this); // what the call's sender holds weakly
    std::function<void()> changed_;
    int depth_ = 0;            // operations in progress (re-entry through the send closure)
    std::deque<Packet> inbox_; // packets that arrived during an operation
    Bytes chunk_;              // the sender's read buffer, reused
    Bytes incoming_;           // the receiver's decoding buffer, reused
    std::int64_t writtenBack_ = 0; // receiver: how much of the file in progress was sent on to the disk
    static constexpr std::int64_t writebackStep = 8 << 20;
};

} // namespace tovi
