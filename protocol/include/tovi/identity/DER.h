#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "tovi/core/Bytes.h"

// The few DER structures that certificates and public-key infos need.
namespace tovi::DER {

// Object identifier contents, without tag and length.
inline const Bytes commonName{0x55, 0x04, 0x03};
inline const Bytes ecPublicKey{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
inline const Bytes prime256v1{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
inline const Bytes ecdsaWithSHA256{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};

// Length octets: one byte below 128, else 0x80 + count followed by the minimal big-endian bytes.
Bytes length(std::size_t n);
// Tag, length, content.
Bytes element(std::uint8_t tag, ByteView content);
Bytes sequence(std::initializer_list<ByteView> items);
Bytes set(std::initializer_list<ByteView> items); // items are not sorted
// From unsigned big-endian bytes: minimal, with a 00 in front when the top bit is set.
Bytes integer(ByteView unsignedBigEndian);
Bytes objectIdentifier(ByteView content);
Bytes utf8String(std::string_view text);
Bytes bitString(ByteView bytes); // no unused bits

} // namespace tovi::DER
