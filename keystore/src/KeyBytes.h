// The device key's stored form: 97 bytes, 0x04, the public point's X and Y, then the private scalar D
// (32 bytes each, big-endian), always on P-256.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovi::keystore {

inline constexpr std::size_t keyBytesSize = 97;

// A fresh random P-256 private key, or nullptr.
EVP_PKEY* generateKey();

// The 97-byte form, or nothing when the key is not a P-256 private key.
std::optional<std::vector<std::uint8_t>> exportKey(const EVP_PKEY* key);

// The key held by `bytes`, or nullptr when they are not a well-formed P-256 private key whose public
// point belongs to its scalar. The caller frees the key.
EVP_PKEY* importKey(std::span<const std::uint8_t> bytes);

// Zeroes and frees the storage of secret bytes.
void wipe(std::vector<std::uint8_t>& bytes);

}  // namespace tovi::keystore
