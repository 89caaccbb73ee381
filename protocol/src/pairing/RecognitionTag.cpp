/*
 * Makes and checks short tags that a holder of the recognition key can recognise. make puts a
 * nonce in front of a six-byte code cut from an HMAC-SHA256 over a label and that nonce, then
 * encodes both as base64url. matches reads the nonce back and computes the code again.
 */
#include "tovi/pairing/RecognitionTag.h"

#include <array>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "tovi/core/Base64URL.h"
#include "tovi/pairing/PairingLabels.h"

namespace tovi::RecognitionTag {

namespace {

std::array<std::uint8_t, 6> mac(ByteView key, ByteView nonce) {
    static const unsigned char none = 0;
    Bytes message(PairingLabels::recognitionTag.begin(), PairingLabels::recognitionTag.end());
    message.insert(message.end(), nonce.begin(), nonce.end());
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), message.data(), message.size(),
         digest.data(), &length);
    std::array<std::uint8_t, 6> out{};
    std::copy_n(digest.begin(), out.size(), out.begin());
    return out;
}

} // namespace

std::optional<std::string> make(ByteView recognitionKey, std::optional<ByteView> nonce, const RandomSource& random) {
    Bytes tag(nonceLength);
    // A nonce of the wrong length is treated like a missing one, and a random one is drawn
    // instead.
    if (nonce && nonce->size() == nonceLength) {
        std::copy(nonce->begin(), nonce->end(), tag.begin());
    } else if (!random || !random(tag)) {
        return std::nullopt;
    }
    const auto code = mac(recognitionKey, tag);
    tag.insert(tag.end(), code.begin(), code.end());
    return Base64URL::encode(tag);
}

bool matches(std::string_view tag, ByteView recognitionKey) {
    const auto bytes = Base64URL::decode(tag);
    if (!bytes || bytes->size() != 12) return false;
    const ByteView view(*bytes);
    const auto expected = mac(recognitionKey, view.first(nonceLength));
    std::uint8_t difference = 0;
    // Differences are gathered over all six bytes instead of stopping at the first, so the time
    // taken does not show where they part.
    for (std::size_t i = 0; i < expected.size(); ++i) difference |= static_cast<std::uint8_t>(expected[i] ^ view[nonceLength + i]);
    return difference == 0;
}

} // namespace tovi::RecognitionTag
