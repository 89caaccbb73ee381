#include "tovi/session/MessageReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tovi {

bool MessageReader::feed(ByteView bytes, const std::function<void(const Message&)>& deliver) {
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
            if (header->payloadLength > limit_(header->kind)) {
                refused_ = header;
                buffer_ = Bytes();
                return false;
            }
            header_ = header;
        }
        const auto length = static_cast<std::size_t>(header_->payloadLength);
        if (buffer_.empty() && bytes.size() >= length) {
            // Whole inside what was given: handed over in place.
            const auto header = *std::exchange(header_, std::nullopt);
            deliver(Message{kindByte_, header, bytes.first(length)});
            bytes = bytes.subspan(length);
            continue;
        }
        if (buffer_.empty()) buffer_.reserve(length);
        const auto take = std::min(length - buffer_.size(), bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (buffer_.size() == length) {
            const auto header = *std::exchange(header_, std::nullopt);
            const Bytes body = std::exchange(buffer_, Bytes());
            deliver(Message{kindByte_, header, body});
        }
    }
    return true;
}

bool MessageReader::stillReads() const {
    return !callbacks_.stillReads || callbacks_.stillReads();
}

void MessageReader::start(Receive receive, Callbacks callbacks, Limit limit) {
    const std::shared_ptr<MessageReader> reader(new MessageReader(std::move(receive), std::move(callbacks), limit));
    if (reader->callbacks_.onView) return reader->readAhead();
    reader->readHeader();
}

std::optional<std::size_t> MessageReader::deliverHeld() {
    for (;;) {
        if (!stillReads()) return std::nullopt;
        const auto held = ByteView(held_).subspan(at_);
        if (held.size() < StreamMessage::headerLength) return StreamMessage::headerLength - held.size();
        const auto header = StreamMessage::parseHeader(held.first(StreamMessage::headerLength));
        if (!header) return std::nullopt;
        if (header->payloadLength > limit_(header->kind)) {
            callbacks_.onEnd(TooBig{*header});
            return std::nullopt;
        }
        const auto whole = StreamMessage::headerLength + static_cast<std::size_t>(header->payloadLength);
        if (held.size() < whole) return whole - held.size();
        at_ += whole;
        callbacks_.onView(*header, held.subspan(StreamMessage::headerLength, whole - StreamMessage::headerLength));
    }
}

void MessageReader::readAhead() {
    const auto wanted = deliverHeld();
    if (!wanted) return;
    // What is left is part of one message: moved to the front before more is added.
    if (at_ > 0) {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ = 0;
    }
    const auto minimum = std::min(*wanted, pieceLimit);
    receive_(minimum, std::max(minimum, pieceLimit),
             [self = shared_from_this()](Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
                 self->aheadArrived(std::move(content), isComplete, error);
             });
}

void MessageReader::aheadArrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
    if (!stillReads()) return;
    if (!content.empty()) {
        if (callbacks_.onBytes) callbacks_.onBytes(content.size());
        if (held_.empty()) held_ = std::move(content);
        else held_.insert(held_.end(), content.begin(), content.end());
    }
    if (!isComplete && !error) return readAhead();
    // Whole messages that came with the end are still handed over.
    if (deliverHeld()) callbacks_.onEnd(Closed{error});
}

void MessageReader::readHeader() {
    if (!stillReads()) return;
    receive_(StreamMessage::headerLength, StreamMessage::headerLength,
             [self = shared_from_this()](Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
                 self->headerArrived(std::move(content), isComplete, error);
             });
}

void MessageReader::readPiece() {
    if (!stillReads() || !header_) return;
    const auto rest = static_cast<std::size_t>(header_->payloadLength) - buffer_.size();
    receive_(1, std::min(pieceLimit, rest),
             [self = shared_from_this()](Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
                 self->pieceArrived(std::move(content), isComplete, error);
             });
}

void MessageReader::headerArrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
    if (!stillReads()) return;
    const auto header = content.empty() ? std::nullopt : StreamMessage::parseHeader(content);
    if (!header) {
        if (isComplete || error) callbacks_.onEnd(Closed{error});
        return;
    }
    if (callbacks_.onBytes) callbacks_.onBytes(content.size());
    if (header->payloadLength > limit_(header->kind)) {
        callbacks_.onEnd(TooBig{*header});
        return;
    }
    const bool failed = isComplete || error;
    if (header->payloadLength == 0) {
        callbacks_.onMessage(*header, Bytes());
        delivered(failed, error);
        return;
    }
    if (failed) {
        callbacks_.onEnd(Closed{error});
        return;
    }
    header_ = header;
    buffer_.clear();
    readPiece();
}

void MessageReader::pieceArrived(Bytes content, bool isComplete, const std::optional<NetworkError>& error) {
    if (!stillReads() || !header_) return;
    const bool failed = isComplete || error;
    if (content.empty() && !failed) return;
    const auto length = static_cast<std::size_t>(header_->payloadLength);
    const bool arrived = !content.empty();
    if (arrived) {
        if (callbacks_.onBytes) callbacks_.onBytes(content.size());
        if (buffer_.empty() && content.size() == length) {
            buffer_ = std::move(content); // the whole body in one piece: taken as it came
        } else {
            if (buffer_.empty()) buffer_.reserve(length);
            buffer_.insert(buffer_.end(), content.begin(), content.end());
        }
    }
    if (buffer_.size() >= length) {
        const auto header = *std::exchange(header_, std::nullopt);
        callbacks_.onMessage(header, std::exchange(buffer_, Bytes()));
        delivered(failed, error);
        return;
    }
    if (failed) {
        header_.reset();
        buffer_ = Bytes();
        callbacks_.onEnd(Closed{error});
        return;
    }
    if (arrived) readPiece();
}

void MessageReader::delivered(bool failed, const std::optional<NetworkError>& error) {
    if (!stillReads()) return;
    if (failed) {
        callbacks_.onEnd(Closed{error});
    } else {
        readHeader();
    }
}

} // namespace tovi
