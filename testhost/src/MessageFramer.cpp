/*
 * Cuts a byte stream into whole messages: bytes gather in pending_, start_ marks how far they have
 * been read, and an incomplete message waits for the next feed.
 */
#include "testhost/MessageFramer.h"

namespace tovi::testhost {

bool MessageFramer::feed(ByteView bytes, const std::function<void(const Message&)>& deliver) {
    if (refused_) return false;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (pending_.size() - start_ >= StreamMessage::headerLength) {
        const ByteView rest(pending_.data() + start_, pending_.size() - start_);
        const auto header = StreamMessage::parseHeader(rest);
        // Checked on the header alone, before the payload arrives; once refused_ is set, later
        // calls fail at once.
        if (header->payloadLength > limit_) {
            refused_ = header;
            pending_.clear();
            start_ = 0;
            return false;
        }
        const auto length = static_cast<std::size_t>(header->payloadLength);
        if (rest.size() - StreamMessage::headerLength < length) break;
        // The payload is a view into pending_, so the callback must copy what it keeps and must
        // not feed this object again.
        deliver(Message{rest[0], *header, rest.subspan(StreamMessage::headerLength, length)});
        start_ += StreamMessage::headerLength + length;
    }
    // Keep the buffer small: drop what has been read once it is most of it.
    if (start_ > 0 && start_ * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return true;
}

} // namespace tovi::testhost
