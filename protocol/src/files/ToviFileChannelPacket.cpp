/*
 * Turns file channel packets into wire bytes and back, treating the long base64 member "bytes"
 * apart from the rest of the record. Encoding can leave headroom so that a stream header is
 * written in place. Decoding goes through split, which finds the base64 text and falls back to
 * plain decoding when it finds none. Incoming puts that decoding off: it keeps the small fields
 * and the position of the text, so a receiver can check a chunk before decoding it.
 */
#include "tovi/files/ToviFileChannelPacket.h"

#include <cstring>
#include <type_traits>

#include "core/LongBase64Member.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/files/ToviFileRules.h"

namespace tovi {

// Names compare by canonical form, so an accented letter sent as one code point equals the same
// letter sent as base plus combining mark.
bool ToviFileBatchItem::operator==(const ToviFileBatchItem& other) const {
    return id == other.id && size == other.size && isFolder == other.isFolder &&
           ToviFileRules::canonicallyEqual(name, other.name);
}

ToviFileChannelPacket::ToviFileChannelPacket(Kind kind, std::optional<Uuid> id) : kind(kind), id(id) {}

ToviFileChannelPacket ToviFileChannelPacket::ready() {
    ToviFileChannelPacket packet(Kind::ready);
    packet.supportsBatches = true;
    packet.supportsFolders = true;
    packet.supportsChat = true;
    return packet;
}

Bytes ToviFileChannelPacket::encoded() const {
    return encodedAfter(0);
}

Bytes ToviFileChannelPacket::message(double timestamp) const {
    // The headroom comes first in the same buffer, so adding the header copies no payload; the
    // length written excludes it.
    Bytes out = encodedAfter(StreamMessage::headerLength);
    StreamMessage::writeHeader(out.data(), StreamMessageKind::toviFile, timestamp, false,
                               static_cast<std::uint32_t>(out.size() - StreamMessage::headerLength));
    return out;
}

Bytes ToviFileChannelPacket::encodedAfter(std::size_t headroom) const {
    return LongBase64Member::encode(*this, &ToviFileChannelPacket::bytes, "bytes", headroom);
}

std::optional<ToviFileChannelPacket> ToviFileChannelPacket::decode(ByteView payload) {
    return decode(payload, Bytes());
}

namespace {

std::optional<LongBase64Member::Split<ToviFileChannelPacket>> split(ByteView payload) {
    return LongBase64Member::split<ToviFileChannelPacket>(payload, "bytes");
}

} // namespace

std::optional<ToviFileChannelPacket> ToviFileChannelPacket::decode(ByteView payload, Bytes&& storage) {
    auto parts = split(payload);
    if (!parts) return Wire::decode<ToviFileChannelPacket>(payload);
    auto& packet = parts->record;
    // The packet takes over the caller's buffer, and the decoded bytes go into it.
    packet.bytes = std::move(storage);
    if (!LongBase64Member::decodeInto(asText(payload), parts->found, *packet.bytes)) return std::nullopt;
    return std::move(packet);
}

std::optional<ToviFileChannelPacket::Incoming> ToviFileChannelPacket::Incoming::read(Bytes payload) {
    // Taken before the move, because make parses through this view while the buffer changes owner.
    const ByteView view = payload;
    return make(view, std::move(payload));
}

// Nothing is copied, so the caller must keep the payload alive for as long as the result is used.
std::optional<ToviFileChannelPacket::Incoming> ToviFileChannelPacket::Incoming::view(ByteView payload) {
    return make(payload, Bytes());
}

std::string_view ToviFileChannelPacket::Incoming::text() const {
    // Requires text_ to be set. The range holds offsets, not pointers, so it applies to owned and
    // external payloads alike.
    const auto all = asText(external_.empty() ? ByteView(payload_) : external_);
    return all.substr(text_->first, text_->second - text_->first);
}

std::optional<ToviFileChannelPacket::Incoming> ToviFileChannelPacket::Incoming::make(ByteView payload, Bytes owned) {
    Incoming incoming;
    auto parts = split(payload);
    if (!parts || parts->found.escaped) {
        // Short or escaped bytes are decoded at once.
        auto packet = decode(payload);
        if (!packet) return std::nullopt;
        incoming.packet_ = std::move(*packet);
        return incoming;
    }
    incoming.packet_ = std::move(parts->record);
    // With text_ set, the bytes are still text and this member stays empty.
    incoming.packet_.bytes.reset();
    if (owned.empty()) incoming.external_ = payload;
    incoming.payload_ = std::move(owned);
    incoming.text_ = std::pair{parts->found.begin, parts->found.end};
    return incoming;
}

std::optional<std::size_t> ToviFileChannelPacket::Incoming::length() const {
    if (!text_) return packet_.bytes ? std::optional(packet_.bytes->size()) : std::nullopt;
    return Base64::decodedLength(text());
}

bool ToviFileChannelPacket::Incoming::decodeInto(Bytes& into) const {
    if (!text_) {
        if (!packet_.bytes) return false;
        into = *packet_.bytes;
        return true;
    }
    return Base64::decodeInto(text(), into);
}

std::optional<ToviFileChannelPacket> ToviFileChannelPacket::Incoming::whole() const {
    // Without text_, the packet was already decoded in full by make.
    if (!text_) return packet_;
    auto packet = packet_;
    packet.bytes = Bytes();
    if (!decodeInto(*packet.bytes)) return std::nullopt;
    return packet;
}

} // namespace tovi
