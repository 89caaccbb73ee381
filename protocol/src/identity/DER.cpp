/*
 * Writes DER values as a tag, a length and the content. The public builders all end in element(),
 * so nested structures are made by passing finished elements as items to an outer sequence or set.
 */
#include "tovi/identity/DER.h"

namespace tovi::DER {

Bytes length(std::size_t n) {
    // Below 128 one byte holds the length. Above that, the first byte is 0x80 plus the count of
    // length bytes, which follow big-endian: 300 becomes 82 01 2C.
    if (n < 128) return {static_cast<std::uint8_t>(n)};
    std::size_t count = 0;
    for (std::size_t rest = n; rest != 0; rest >>= 8) ++count;
    Bytes out(count + 1);
    out[0] = static_cast<std::uint8_t>(0x80 + count);
    for (std::size_t i = 0; i < count; ++i) out[count - i] = static_cast<std::uint8_t>((n >> (8 * i)) & 0xFF);
    return out;
}

Bytes element(std::uint8_t tag, ByteView content) {
    Bytes out{tag};
    const Bytes octets = length(content.size());
    out.insert(out.end(), octets.begin(), octets.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

namespace {
Bytes joined(std::uint8_t tag, std::initializer_list<ByteView> items) {
    Bytes content;
    for (const auto& item : items) content.insert(content.end(), item.begin(), item.end());
    return element(tag, content);
}
} // namespace

Bytes sequence(std::initializer_list<ByteView> items) { return joined(0x30, items); }
// Items are written in the order given, without sorting.
Bytes set(std::initializer_list<ByteView> items) { return joined(0x31, items); }

Bytes integer(ByteView unsignedBigEndian) {
    static constexpr std::uint8_t zero[1] = {0};
    ByteView value = unsignedBigEndian.empty() ? ByteView(zero) : unsignedBigEndian;
    while (value.size() > 1 && value[0] == 0 && (value[1] & 0x80) == 0) value = value.subspan(1);
    Bytes minimal;
    minimal.reserve(value.size() + 1);
    // DER integers are signed, so a set top bit needs a zero byte in front: 80 is written as 00
    // 80, while 00 00 05 shrinks to 05.
    if (value[0] & 0x80) minimal.push_back(0);
    minimal.insert(minimal.end(), value.begin(), value.end());
    return element(0x02, minimal);
}

Bytes objectIdentifier(ByteView content) { return element(0x06, content); }
Bytes utf8String(std::string_view text) { return element(0x0C, asBytes(text)); }

Bytes bitString(ByteView bytes) {
    // The leading zero says that no bits of the last byte are unused.
    Bytes content{0};
    content.insert(content.end(), bytes.begin(), bytes.end());
    return element(0x03, content);
}

} // namespace tovi::DER
