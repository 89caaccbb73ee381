#pragma once

// Cuts a byte stream into framed messages: a 14-byte header (`StreamMessage::parseHeader`), then
// its payload, whose length is checked against a limit before any of the body is read (a payload
// equal to the limit is accepted, one byte more refused). Messages come out whole and in order,
// however the bytes were split.
//
// Two ways to drive it:
// - `feed`: the owner pushes bytes as they arrive (the reference host, in-memory links). A
//   message that lies whole inside the bytes given is handed over as a view into them; only a
//   message split across calls is gathered, into one buffer reserved at its length.
// - `start`: the reader pulls from a connection (the client's session): 14 header bytes, then
//   body pieces of at most `pieceLimit` bytes, with one receive pending at a time. It keeps itself
//   alive while a receive is pending and stops silently once `stillReads` says no. A body that
//   arrives in one piece is handed over as it came, without copying. An owner that takes messages
//   as views (`onView`) has the reader ask for everything that has arrived at once instead, so a
//   message that came whole costs one receive (one trip to the connection's thread and back), not
//   a header's and a body's; the views point into the reader's own buffer.
//
// Neither mode interprets a payload. Used on one queue at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "tovi/core/Bytes.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/identity/NetworkError.h"

namespace tovi {

class MessageReader : public std::enable_shared_from_this<MessageReader> {
public:
    // Body pieces are requested with at most this many bytes.
    static constexpr std::size_t pieceLimit = 262'144;

    // The largest payload accepted: the table of kinds' limit per kind, or one figure for all.
    class Limit {
    public:
        static Limit perKind() { return Limit(-1); }
        static Limit of(std::int64_t bytes) { return Limit(bytes); }
        std::int64_t operator()(StreamMessageKind kind) const {
            return flat_ < 0 ? StreamMessage::payloadLimit(kind) : flat_;
        }

    private:
        explicit Limit(std::int64_t flat) : flat_(flat) {}
        std::int64_t flat_;
    };

    // One message of `feed`.
    struct Message {
        std::uint8_t kindByte = 0; // as sent, also when the header reads it as `unknown`
        StreamHeader header;
        ByteView payload; // valid during the callback only
    };

    // Why pulling ended: the connection closed (error absent for an orderly end), or a header
    // announced more than its limit (nothing of that body was read).
    struct Closed {
        std::optional<NetworkError> error;
    };
    struct TooBig {
        StreamHeader header;
    };
    using End = std::variant<Closed, TooBig>;

    // A connection's receive: at least `minimum` and at most `maximum` bytes, then the completion
    // (content, end of stream, error) on the reader's queue.
    using ReceiveCompletion = std::function<void(Bytes content, bool isComplete, const std::optional<NetworkError>&)>;
    using Receive = std::function<void(std::size_t minimum, std::size_t maximum, ReceiveCompletion)>;

    struct Callbacks {
        std::function<bool()> stillReads;         // asked before every read and completion; none: always
        std::function<void(std::size_t)> onBytes; // each header or piece that arrived; optional
        std::function<void(const StreamHeader&, Bytes)> onMessage; // one complete message
        std::function<void(const End&)> onEnd;                     // at most once
        // In place of onMessage: one complete message as a view, valid during the call only.
        std::function<void(const StreamHeader&, ByteView)> onView = nullptr;
    };

    // Push mode.
    explicit MessageReader(Limit limit = Limit::perKind()) : limit_(limit) {}

    // Takes more bytes and calls `deliver` for each message they complete. False once a header
    // announced a payload above the limit (that header is in `refused()`); nothing is delivered after.
    bool feed(ByteView bytes, const std::function<void(const Message&)>& deliver);

    const std::optional<StreamHeader>& refused() const { return refused_; }

    // Pull mode: starts reading with the first header read (when `stillReads` allows).
    static void start(Receive receive, Callbacks callbacks, Limit limit = Limit::perKind());

private:
    MessageReader(Receive receive, Callbacks callbacks, Limit limit)
        : limit_(limit), receive_(std::move(receive)), callbacks_(std::move(callbacks)) {}

    bool stillReads() const;
    void readHeader();
    void readPiece();
    void headerArrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error);
    void pieceArrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error);
    void delivered(bool failed, const std::optional<NetworkError>& error);
    // Views: hands over every whole message held, then asks for the rest of the next one.
    void readAhead();
    // The bytes the next message still needs, or nothing once reading stopped or ended.
    std::optional<std::size_t> deliverHeld();
    void aheadArrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error);

    Limit limit_;
    std::optional<StreamHeader> header_; // the header whose body is being read
    Bytes buffer_;                       // the body read so far

    // Push mode only.
    std::array<std::uint8_t, StreamMessage::headerLength> head_{};
    std::size_t headFill_ = 0;
    std::uint8_t kindByte_ = 0;
    std::optional<StreamHeader> refused_;

    // Pull mode only.
    Bytes held_;          // views: bytes received and not yet handed over, from `at_`
    std::size_t at_ = 0;
    Receive receive_;
    Callbacks callbacks_;
};

} // namespace tovi
