/*
 * Cuts a byte stream into messages, each a fixed-length header and a payload of the length it
 * gives. cut keeps a partial header in head_, a parsed one in header_ and a partial payload in
 * buffer_, so a message may arrive in many pieces. start sets up a loop: readMore asks for bytes,
 * arrived cuts and delivers them and then reads again, until the caller stops, a message is too
 * big or the stream ends.
 */
#include "tovi/session/MessageReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tovi {

bool MessageReader::feed(ByteView bytes, const std::function<void(const Message&)>& deliver) {
    return cut(bytes, [&](const Message& message, Bytes*) {
        deliver(message);
        return true;
    });
}

bool MessageReader::cut(ByteView bytes, const std::function<bool(const Message&, Bytes*)>& deliver, Bytes* source) {
    // A refusal is final: the oversized payload was not skipped, so the place of the next header
    // is lost.
    if (refused_) return false;
    while (!bytes.empty()) {
        if (!header_) {
            std::optional<StreamHeader> header;
            if (headFill_ == 0 && bytes.size() >= StreamMessage::headerLength) {
                header = StreamMessage::parseHeader(bytes);
                kindByte_ = bytes[0];
                bytes = bytes.subspan(StreamMessage::headerLength);
            } else {
                const auto take = std::min(StreamMessage::headerLength - headFill_, bytes.size());
                std::memcpy(head_.data() + headFill_, bytes.data(), take);
                headFill_ += take;
                bytes = bytes.subspan(take);
                if (headFill_ < StreamMessage::headerLength) break;
                headFill_ = 0;
                header = StreamMessage::parseHeader(head_);
                kindByte_ = head_[0];
            }
            // Checked before any payload is stored, so a large claimed length reserves no memory.
            if (header->payloadLength > limit_(header->kind)) {
                refused_ = header;
                buffer_ = Bytes();
                return false;
            }
            header_ = header;
        }
        const auto length = static_cast<std::size_t>(header_->payloadLength);
        // An empty payload passes here at once, even when its header used up the last byte.
        if (buffer_.empty() && bytes.size() >= length) {
            // Whole inside what was given: handed over in place.
            const auto header = *std::exchange(header_, std::nullopt);
            const auto body = bytes.first(length);
            bytes = bytes.subspan(length);
            // True when the payload is the whole of source, so the receiver may move the vector
            // instead of copying it.
            const bool alone = source && body.data() == source->data() && body.size() == source->size();
            // A false from deliver drops the rest of bytes, yet the result is true because nothing
            // was refused.
            if (!deliver(Message{kindByte_, header, body}, alone ? source : nullptr)) return true;
            continue;
        }
        if (buffer_.empty()) buffer_.reserve(length);
        // With a length of 10 and 4 bytes stored, 8 new ones give 6 to this message and leave 2
        // for the next header.
        const auto take = std::min(length - buffer_.size(), bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (buffer_.size() == length) {
            const auto header = *std::exchange(header_, std::nullopt);
            Bytes body = std::exchange(buffer_, Bytes());
            if (!deliver(Message{kindByte_, header, body}, &body)) return true;
        }
    }
    return true;
}

bool MessageReader::stillReads() const {
    return !callbacks_.stillReads || callbacks_.stillReads();
}

void MessageReader::start(Receive receive, Callbacks callbacks, Limit limit) {
    const std::shared_ptr<MessageReader> reader(new MessageReader(std::move(receive), std::move(callbacks), limit));
    reader->readMore();
}

void MessageReader::readMore() {
    if (!stillReads()) return;
    // Above zero here, since cut delivers a message as soon as its last byte is in.
    const auto rest = header_ ? static_cast<std::size_t>(header_->payloadLength) - buffer_.size()
                              : StreamMessage::headerLength - headFill_;
    const auto minimum = header_ ? std::min(rest, progressStep) : rest;
    // Without readAhead a read does not ask past the current header or payload, so a payload that
    // arrives in one piece can be moved.
    const auto maximum = callbacks_.readAhead ? std::max(minimum, pieceLimit) : std::min(rest, pieceLimit);
    // start keeps no pointer to the reader; the one captured here keeps it alive while a read is
    // waiting.
    receive_(minimum, maximum,
             [self = shared_from_this()](Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
                 self->arrived(std::move(content), isComplete, error);
             });
}

void MessageReader::arrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
    if (!stillReads()) return;
    if (!content.empty() && callbacks_.onBytes) callbacks_.onBytes(content.size());
    bool reading = true;
    cut(
        content,
        [&](const Message& message, Bytes* owned) {
            callbacks_.onMessage(message.header,
                                 owned ? std::move(*owned) : Bytes(message.payload.begin(), message.payload.end()));
            // Asked again after each message, since onMessage may have ended the reading; in that
            // case onEnd is not called.
            reading = stillReads();
            return reading;
        },
        &content);
    if (!reading) return;
    if (refused_) return callbacks_.onEnd(TooBig{*refused_});
    // Whole messages that came with the end were still handed over.
    if (isComplete || error) return callbacks_.onEnd(Closed{error});
    readMore();
}

} // namespace tovi
