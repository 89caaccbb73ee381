#include "tovi/files/ToviFileChannelPacket.h"

#include <cstring>
#include <type_traits>

#include "tovi/core/StreamMessage.h"
#include "tovi/files/ToviFileRules.h"

namespace tovi {

namespace {

// Below this the general codec is as fast as the shortcut.
constexpr std::size_t directBytes = 1024;
constexpr std::string_view bytesMember = "\"bytes\":\"\"";

// A minimal reader of the top level of one JSON object, enough to find the `bytes` member's
// string. Anything it does not expect gives up, and the general decoder decides instead.
class TopLevel {
public:
    explicit TopLevel(std::string_view text) : text_(text) {}

    // The range of the `bytes` string (without quotes) when it is the only `bytes` member and
    // holds no escape but "\/"; nothing otherwise.
    std::optional<std::pair<std::size_t, std::size_t>> bytesString() {
        std::optional<std::pair<std::size_t, std::size_t>> found;
        space();
        if (!take('{')) return std::nullopt;
        space();
        if (take('}')) return std::nullopt;
        for (;;) {
            space();
            const auto keyStart = at_;
            if (!skipString()) return std::nullopt;
            const auto key = text_.substr(keyStart, at_ - keyStart);
            // An escaped key might spell "bytes" a second time.
            if (key.find('\\') != std::string_view::npos) return std::nullopt;
            space();
            if (!take(':')) return std::nullopt;
            space();
            if (key == "\"bytes\"") {
                if (found || !take('"')) return std::nullopt;
                const auto start = at_;
                const auto* begin = text_.data() + start;
                const auto* quote = static_cast<const char*>(std::memchr(begin, '"', text_.size() - start));
                if (!quote) return std::nullopt;
                const auto length = static_cast<std::size_t>(quote - begin);
                // The only escape a Base64 text may carry is "\/"; every other symbol is judged
                // by the Base64 decoder.
                for (const char* cursor = begin;;) {
                    const auto* slash =
                        static_cast<const char*>(std::memchr(cursor, '\\', static_cast<std::size_t>(quote - cursor)));
                    if (!slash) break;
                    if (slash + 1 >= quote || slash[1] != '/') return std::nullopt;
                    escaped_ = true;
                    cursor = slash + 2;
                }
                at_ = start + length;
                if (!take('"')) return std::nullopt;
                found = std::pair{start, at_ - 1};
            } else if (!skipValue(0)) {
                return std::nullopt;
            }
            space();
            if (take(',')) continue;
            if (!take('}')) return std::nullopt;
            space();
            if (at_ != text_.size()) return std::nullopt;
            return found;
        }
    }

    // The `bytes` string found holds "\\/".
    bool escaped() const { return escaped_; }

private:
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void space() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) && text_[at_] != '\0') ++at_;
    }
    bool skipString() {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c == '\\') ++at_;
        }
        return false;
    }
    // Skips any value; the general decoder checks it properly afterwards.
    bool skipValue(int depth) {
        if (depth > 64 || at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') return skipString();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            space();
            if (take(close)) return true;
            for (;;) {
                space();
                if (c == '{') {
                    if (!skipString()) return false;
                    space();
                    if (!take(':')) return false;
                    space();
                }
                if (!skipValue(depth + 1)) return false;
                space();
                if (take(',')) continue;
                return take(close);
            }
        }
        const auto start = at_;
        while (at_ < text_.size() && !std::strchr(",}] \t\r\n", text_[at_])) ++at_;
        return at_ > start;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool escaped_ = false;
};

} // namespace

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
    Bytes out = encodedAfter(StreamMessage::headerLength);
    StreamMessage::writeHeader(out.data(), StreamMessageKind::toviFile, timestamp, false,
                               static_cast<std::uint32_t>(out.size() - StreamMessage::headerLength));
    return out;
}

Bytes ToviFileChannelPacket::encodedAfter(std::size_t headroom) const {
    const auto place = [headroom](const Bytes& text) {
        if (headroom == 0) return text;
        Bytes out(headroom + text.size());
        std::memcpy(out.data() + headroom, text.data(), text.size());
        return out;
    };
    if (!bytes || bytes->size() < directBytes) return place(Wire::encode(*this));
    // Encode every other member with an empty `bytes` string, then write the Base64 text between
    // its quotes. Inside a JSON string every quote is escaped, so the first `"bytes":""` is the
    // member itself.
    ToviFileChannelPacket shell;
    const auto copy = [&](const auto& field) {
        // `bytes` is the packet's only member of this type.
        if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(shell.*(field.member))>, std::optional<Bytes>>)
            shell.*(field.member) = this->*(field.member);
    };
    std::apply([&](const auto&... fields) { (copy(fields), ...); }, wireFields());
    shell.bytes = Bytes();
    const Bytes text = Wire::encode(shell);
    const auto at = asText(text).find(bytesMember);
    if (at == std::string_view::npos) return place(Wire::encode(*this));
    const auto split = at + bytesMember.size() - 1; // before the closing quote
    const auto length = Base64::encodedLength(bytes->size());
    Bytes out(headroom + text.size() + length);
    auto* to = out.data() + headroom;
    std::memcpy(to, text.data(), split);
    Base64::encodeInto(*bytes, reinterpret_cast<char*>(to + split));
    std::memcpy(to + split + length, text.data() + split, text.size() - split);
    return out;
}

std::optional<ToviFileChannelPacket> ToviFileChannelPacket::decode(ByteView payload) {
    return decode(payload, Bytes());
}

namespace {

// The packet without its long `bytes` string, and where that string stands in the text.
struct Split {
    ToviFileChannelPacket packet;
    std::pair<std::size_t, std::size_t> range;
    bool escaped = false;
};

std::optional<Split> split(ByteView payload) {
    if (payload.size() < directBytes) return std::nullopt;
    const auto text = asText(payload);
    TopLevel top(text);
    const auto range = top.bytesString();
    if (!range || range->second - range->first < directBytes) return std::nullopt;

    // The rest of the packet goes through the general decoder with an empty `bytes` string.
    std::string rest;
    rest.reserve(text.size() - (range->second - range->first));
    rest.append(text.substr(0, range->first));
    rest.append(text.substr(range->second));
    auto packet = Wire::decode<ToviFileChannelPacket>(asBytes(rest));
    if (!packet) return std::nullopt;
    return Split{std::move(*packet), *range, top.escaped()};
}

} // namespace

std::optional<ToviFileChannelPacket> ToviFileChannelPacket::decode(ByteView payload, Bytes&& storage) {
    auto parts = split(payload);
    if (!parts) return Wire::decode<ToviFileChannelPacket>(payload);
    auto base64 = asText(payload).substr(parts->range.first, parts->range.second - parts->range.first);
    std::string unescaped;
    if (parts->escaped) {
        unescaped.reserve(base64.size());
        for (const char c : base64) {
            if (c != '\\') unescaped.push_back(c);
        }
        base64 = unescaped;
    }
    auto& packet = parts->packet;
    packet.bytes = std::move(storage);
    if (!Base64::decodeInto(base64, *packet.bytes)) return std::nullopt;
    return std::move(packet);
}

std::optional<ToviFileChannelPacket::Incoming> ToviFileChannelPacket::Incoming::read(Bytes payload) {
    const ByteView view = payload;
    return make(view, std::move(payload));
}

std::optional<ToviFileChannelPacket::Incoming> ToviFileChannelPacket::Incoming::view(ByteView payload) {
    return make(payload, Bytes());
}

std::string_view ToviFileChannelPacket::Incoming::text() const {
    const auto all = asText(external_.empty() ? ByteView(payload_) : external_);
    return all.substr(text_->first, text_->second - text_->first);
}

std::optional<ToviFileChannelPacket::Incoming> ToviFileChannelPacket::Incoming::make(ByteView payload, Bytes owned) {
    Incoming incoming;
    auto parts = split(payload);
    if (!parts || parts->escaped) {
        // Short or escaped bytes are decoded at once.
        auto packet = decode(payload);
        if (!packet) return std::nullopt;
        incoming.packet_ = std::move(*packet);
        return incoming;
    }
    incoming.packet_ = std::move(parts->packet);
    incoming.packet_.bytes.reset();
    if (owned.empty()) incoming.external_ = payload;
    incoming.payload_ = std::move(owned);
    incoming.text_ = parts->range;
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
    if (!text_) return packet_;
    auto packet = packet_;
    packet.bytes = Bytes();
    if (!decodeInto(*packet.bytes)) return std::nullopt;
    return packet;
}

} // namespace tovi
