#pragma once

// A shortcut through the strict codec for records that carry one long Base64 member (a file
// chunk): the general JSON codec walks such a string one character at a time, in both
// directions, which costs more than the rest of the transfer together.
//
// Encoding writes the record with the member empty and puts the Base64 text between its quotes;
// the bytes are the same as the general encoder's. Decoding finds the member's string at the top
// level of the object, hands the rest of the text to the general decoder, and decodes the Base64
// straight from the text; whatever the finder does not expect (escapes other than "\/", the
// member twice, odd nesting) goes to the general decoder whole, so the verdict is always the
// general decoder's.

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tovi/core/Base64.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/Wire.h"

namespace tovi::LongBase64Member {

// Below this the general codec is as fast as the shortcut.
inline constexpr std::size_t shortcutBytes = 1024;

// Where the member's string lies in the text, without its quotes.
struct Found {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool escaped = false; // it holds "\/"
};

// The string of the top-level member `key` (unquoted) of the JSON object `text`, when the object
// has it once, holds no escape but "\/" in it, and reads as the finder expects; nothing otherwise.
std::optional<Found> find(std::string_view text, std::string_view key);

// `shell` encoded with `key` as an empty string, and `bytes` written in as its Base64, after
// `headroom` bytes left for a header. Nothing when the empty member cannot be found.
std::optional<Bytes> fill(const Bytes& shell, std::string_view key, ByteView bytes, std::size_t headroom);

// The payload after `headroom` bytes, as Wire::encode writes `record`.
template <typename Record>
Bytes encode(const Record& record, std::optional<Bytes> Record::*member, std::string_view key,
             std::size_t headroom = 0) {
    const auto& bytes = record.*member;
    const auto place = [headroom](Bytes text) {
        if (headroom == 0) return text;
        Bytes out(headroom + text.size());
        std::memcpy(out.data() + headroom, text.data(), text.size());
        return out;
    };
    if (!bytes || bytes->size() < shortcutBytes) return place(Wire::encode(record));
    Record shell;
    const auto copy = [&](const auto& field) {
        if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(shell.*(field.member))>, std::optional<Bytes>>)
            shell.*(field.member) = record.*(field.member);
    };
    std::apply([&](const auto&... fields) { (copy(fields), ...); }, Record::wireFields());
    shell.*member = Bytes();
    if (auto out = fill(Wire::encode(shell), key, *bytes, headroom)) return std::move(*out);
    return place(Wire::encode(record));
}

// The record without the member's long string, and where that string lies.
template <typename Record>
struct Split {
    Record record;
    Found found;
};

// Nothing when the payload is short or the finder gives up: the caller decodes it whole.
template <typename Record>
std::optional<Split<Record>> split(ByteView payload, std::string_view key) {
    if (payload.size() < shortcutBytes) return std::nullopt;
    const auto text = asText(payload);
    const auto found = find(text, key);
    if (!found || found->end - found->begin < shortcutBytes) return std::nullopt;
    std::string rest;
    rest.reserve(text.size() - (found->end - found->begin));
    rest.append(text.substr(0, found->begin));
    rest.append(text.substr(found->end));
    auto record = Wire::decode<Record>(asBytes(rest));
    if (!record) return std::nullopt;
    return Split<Record>{std::move(*record), *found};
}

// The Base64 of `found` in `text` decoded into `into` (its storage reused); false when it is no
// strict Base64.
bool decodeInto(std::string_view text, const Found& found, Bytes& into);

// `payload` decoded exactly as Wire::decode judges it.
template <typename Record>
std::optional<Record> decode(ByteView payload, std::optional<Bytes> Record::*member, std::string_view key) {
    auto parts = split<Record>(payload, key);
    if (!parts) return Wire::decode<Record>(payload);
    auto& record = parts->record;
    record.*member = Bytes();
    if (!decodeInto(asText(payload), parts->found, *(record.*member))) return std::nullopt;
    return std::move(record);
}

} // namespace tovi::LongBase64Member
