#pragma once

// Cuts a byte stream into framed messages: a 14-byte header (`StreamMessage::parseHeader`), then
// its payload, whose length is checked against a limit before any of the body is kept (a payload
// equal to the limit is accepted, one byte more refused). Messages come out whole and in order,
// however the bytes were split.
//
// Two ways to drive it:
// - `feed`: the owner pushes bytes as they arrive (the reference host, in-memory links). A
//   message that lies whole inside the bytes given is handed over as a view into them; only a
//   message split across calls is gathered, into one buffer reserved at its length.
// - `start`: the reader pulls from a connection (the client's session), with one receive pending
//   at a time, and cuts what arrives the same way. It waits for at least the rest of the header,
//   or for `progressStep` of the body being gathered (less when less is left), so a slow link
//   still hands over what came as it comes. By default it never asks for more than the message
//   it is in still needs, so once it stops, the next bytes are still on the connection for
//   whoever reads on. An owner that reads to the end (`readAhead`) has each receive take
//   whatever has arrived, up to `pieceLimit`, so a small message and the header after it cost
//   one trip to the connection's thread and back, not a header's and a body's. A body that was
//   gathered, or came as one receive of its own, is handed over as that buffer; a message that
//   lay whole inside a larger receive is copied out of it. The reader keeps itself alive while a
//   receive is pending and stops silently once `stillReads` says no.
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
    // Pulling asks for at most this many bytes at a time ...
    static constexpr std::size_t pieceLimit = 262'144;
    // ... and, inside a body, waits for at least this many (or the body's rest).
    static constexpr std::size_t progressStep = 16'384;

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
    // announced more than its limit (at most the receive that brought it was read of its body).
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
        bool readAhead = false; // no other reader takes the connection over after this one
    };

    // Push mode.
    explicit MessageReader(Limit limit = Limit::perKind()) : limit_(limit) {}

    // Takes more bytes and calls `deliver` for each message they complete. False once a header
    // announced a payload above the limit (that header is in `refused()`); nothing is delivered after.
    bool feed(ByteView bytes, const std::function<void(const Message&)>& deliver);

    const std::optional<StreamHeader>& refused() const { return refused_; }

    // Pull mode: starts reading (when `stillReads` allows).
    static void start(Receive receive, Callbacks callbacks, Limit limit = Limit::perKind());

private:
    MessageReader(Receive receive, Callbacks callbacks, Limit limit)
        : limit_(limit), receive_(std::move(receive)), callbacks_(std::move(callbacks)) {}

    bool stillReads() const;
    // Cuts `bytes` into messages, handing each completed one to `deliver` while `deliver` says to
    // go on, with a buffer that holds exactly its payload when there is one (the body gathered,
    // or `source`, which backs `bytes`, when it is exactly the body); `deliver` may take it.
    // False once a header announced a payload above the limit.
    bool cut(ByteView bytes, const std::function<bool(const Message&, Bytes* owned)>& deliver, Bytes* source = nullptr);
    void readMore();
    void arrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error);

    Limit limit_;
    std::optional<StreamHeader> header_; // the header whose body is being gathered
    Bytes buffer_;                       // the body gathered so far
    std::array<std::uint8_t, StreamMessage::headerLength> head_{};
    std::size_t headFill_ = 0;
    std::uint8_t kindByte_ = 0;
    std::optional<StreamHeader> refused_;

    // Pull mode only.
    Receive receive_;
    Callbacks callbacks_;
};

} // namespace tovi
