#pragma once

// Cuts a byte stream into framed messages: a 14-byte header, then its payload. Messages are
// handed out whole, in order, however the bytes were split.

#include <cstdint>
#include <functional>

#include "tovi/core/StreamMessage.h"

namespace tovi::testhost {

class MessageFramer {
public:
    struct Message {
        std::uint8_t kindByte = 0; // as sent, also when the header reads it as `unknown`
        StreamHeader header;
        ByteView payload; // valid during the callback only
    };

    // `limit` bounds every payload; a longer one stops the framer for good.
    explicit MessageFramer(std::int64_t limit) : limit_(limit) {}

    // Takes more bytes and calls `deliver` for each message they complete. False once a header
    // announced a payload above the limit (that header is in `refused()`); nothing is delivered after.
    bool feed(ByteView bytes, const std::function<void(const Message&)>& deliver);

    const std::optional<StreamHeader>& refused() const { return refused_; }

private:
    std::int64_t limit_;
    Bytes pending_;
    std::size_t start_ = 0; // first unread byte of pending_
    std::optional<StreamHeader> refused_;
};

} // namespace tovi::testhost
