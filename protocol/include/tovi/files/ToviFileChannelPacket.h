#pragma once

// The one packet record of the file channel, in both directions. Each packet travels as the JSON
// payload of one `toviFile` message; every field but `kind` is optional and left out when absent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"

namespace tovi {

// One item of a batch, as the first offer of the batch lists it. All four members are required.
struct ToviFileBatchItem {
    Uuid id;               // the item's transfer id; its offer uses it as `id`
    std::string name;      // one path component
    std::int64_t size = 0; // 0 for a folder, and for a file whose size is not known
    bool isFolder = false;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviFileBatchItem::id), Wire::field("name", &ToviFileBatchItem::name),
                          Wire::field("size", &ToviFileBatchItem::size),
                          Wire::field("isFolder", &ToviFileBatchItem::isFolder)};
    }
    // Names compare by canonical equivalence, as the batch rule does.
    bool operator==(const ToviFileBatchItem& other) const;
};

// What a packet is; the JSON `kind` is the case name.
enum class ToviFilePacketKind {
    ready,
    offer,
    next,
    chunk,
    saved,
    cancel,
    call,
    chat,
    folderNext,
    folderEntry,
    folderEnd
};

constexpr std::array<std::string_view, 11> wireNames(ToviFilePacketKind) {
    return {"ready", "offer", "next",       "chunk",       "saved",    "cancel",
            "call",  "chat",  "folderNext", "folderEntry", "folderEnd"};
}

struct ToviFileChannelPacket {
    using Kind = ToviFilePacketKind;

    Kind kind = Kind::ready;
    std::optional<Uuid> id;                              // transfer id, chosen by the offering end
    std::optional<std::string> name;                     // offered item's name
    std::optional<std::int64_t> size;                    // item size (0 for a folder) or folder entry size
    std::optional<std::int64_t> offset;                  // position of a requested or delivered chunk
    std::optional<Bytes> bytes;                          // chunk content, or one call frame
    std::optional<bool> supportsBatches;                 // capabilities: meaningful in `ready` only
    std::optional<Uuid> batchID;                         // the batch's first item id
    std::optional<std::vector<ToviFileBatchItem>> items; // the whole batch, on its first offer only
    std::optional<bool> supportsFolders;
    std::optional<bool> isFolder;
    std::optional<std::vector<std::string>> components; // folder entry path, top first
    std::optional<bool> supportsChat;
    std::optional<std::string> text; // chat line

    ToviFileChannelPacket() = default;
    explicit ToviFileChannelPacket(Kind kind, std::optional<Uuid> id = std::nullopt);

    // What this implementation announces: every capability.
    static ToviFileChannelPacket ready();

    static constexpr auto wireFields() {
        using P = ToviFileChannelPacket;
        return std::tuple{Wire::field("kind", &P::kind),
                          Wire::field("id", &P::id),
                          Wire::field("name", &P::name),
                          Wire::field("size", &P::size),
                          Wire::field("offset", &P::offset),
                          Wire::field("bytes", &P::bytes),
                          Wire::field("supportsBatches", &P::supportsBatches),
                          Wire::field("batchID", &P::batchID),
                          Wire::field("items", &P::items),
                          Wire::field("supportsFolders", &P::supportsFolders),
                          Wire::field("isFolder", &P::isFolder),
                          Wire::field("components", &P::components),
                          Wire::field("supportsChat", &P::supportsChat),
                          Wire::field("text", &P::text)};
    }

    // Field by field (batch item names by canonical equivalence).
    bool operator==(const ToviFileChannelPacket&) const = default;

    // The `toviFile` payload, exactly as Wire::encode writes it (the record has no floats, so
    // nothing can fail). A chunk's content is written straight into the text.
    Bytes encoded() const;
    // The whole `toviFile` message (header and the payload above) in one buffer, written in place.
    Bytes message(double timestamp) const;
    // Nothing for a payload that is not a packet (bad JSON, missing or unknown kind, wrong types),
    // exactly as Wire::decode judges it. A long `bytes` string is decoded straight from the text.
    static std::optional<ToviFileChannelPacket> decode(ByteView payload);
    // The same, decoding a long `bytes` string into `storage` (a chunk buffer handed back by the
    // previous packet, so its memory is reused).
    static std::optional<ToviFileChannelPacket> decode(ByteView payload, Bytes&& storage);

    class Incoming;

private:
    // The payload after `headroom` bytes left for a header.
    Bytes encodedAfter(std::size_t headroom) const;
};

// A packet read from its payload with a long `bytes` string still undecoded, so a receiver can
// act on the rest before it decodes them. It keeps the payload, and copies or moves whole.
class ToviFileChannelPacket::Incoming {
public:
    // Nothing when the payload is no packet, exactly as `decode` judges it, except that a long
    // `bytes` string is not looked into yet.
    static std::optional<Incoming> read(Bytes payload);
    // The same over a payload it does not keep: valid only while that payload is.
    static std::optional<Incoming> view(ByteView payload);

    // Without `bytes` while they are undecoded.
    const ToviFileChannelPacket& packet() const { return packet_; }
    bool undecoded() const { return text_.has_value(); }
    // What the bytes come to (decoded or not); nothing when their text cannot be Base64.
    std::optional<std::size_t> length() const;
    // The bytes decoded into `into` (its storage reused); false when their text is no Base64.
    bool decodeInto(Bytes& into) const;
    // The whole packet, with its bytes decoded; nothing when their text is no Base64.
    std::optional<ToviFileChannelPacket> whole() const;

private:
    Incoming() = default;
    static std::optional<Incoming> make(ByteView payload, Bytes owned);
    std::string_view text() const;
    ToviFileChannelPacket packet_;
    Bytes payload_;     // when kept
    ByteView external_; // when not
    std::optional<std::pair<std::size_t, std::size_t>> text_; // where the bytes' text lies in the payload
};

} // namespace tovi
