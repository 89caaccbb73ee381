/*
 * Assembles a self-signed X.509 certificate directly from DER elements. make() draws a random name
 * and serial, has toBeSigned() lay out the body, signs those bytes and wraps body, algorithm and
 * signature together.
 */
#include "tovi/identity/SelfSignedCertificate.h"

#include <array>

#include "tovi/identity/DER.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/SPKI.h"

namespace tovi::SelfSignedCertificate {

namespace {

Bytes signatureAlgorithm() { return DER::sequence({DER::objectIdentifier(DER::ecdsaWithSHA256)}); }

std::string hex(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

Bytes timeElement(std::uint8_t tag, std::string_view text) { return DER::element(tag, asBytes(text)); }

} // namespace

Bytes toBeSigned(ByteView point, ByteView serial16, ByteView name8) {
    // The value 2 means X.509 version 3, since versions count from zero.
    const Bytes version = DER::element(0xA0, DER::integer(Bytes{2}));
    // The serial is kept at 16 bytes with a clear top bit, so it is written as given.
    const Bytes serial = DER::element(0x02, serial16);
    const Bytes attribute = DER::sequence({DER::objectIdentifier(DER::commonName), DER::utf8String(hex(name8))});
    const Bytes name = DER::sequence({DER::set({attribute})});
    // The start uses UTCTime with a two-digit year; the end needs GeneralizedTime, which has four
    // digits.
    const Bytes validity = DER::sequence({timeElement(0x17, "260101000000Z"), timeElement(0x18, "99991231235959Z")});
    // The same name serves as issuer and subject, as a self-signed certificate requires.
    return DER::sequence({version, serial, signatureAlgorithm(), name, validity, name, SPKI::der(point)});
}

std::optional<Bytes> make(const KeyHandle& key, const RandomSource& random) {
    // The certificate names the key as P-256; another 256-bit curve would be mislabelled.
    const auto point = RemoteKey::publicPoint(key);
    if (!point || !SPKI::fingerprint(key)) return std::nullopt;
    std::array<std::uint8_t, 8> name{};
    std::array<std::uint8_t, 16> serial{};
    if (!random || !random(name) || !random(serial)) return std::nullopt;
    // Clears the top bit so the serial is positive, and sets the lowest bit so the first byte is
    // not zero: FF becomes 7F and 80 becomes 01.
    serial[0] = static_cast<std::uint8_t>((serial[0] & 0x7E) | 0x01);
    const Bytes tbs = toBeSigned(*point, serial, name);
    const auto signature = RemoteKey::sign(key, tbs);
    if (!signature) return std::nullopt;
    // The signature covers exactly these tbs bytes, so they are embedded unchanged, and the
    // algorithm must match the one inside them.
    return DER::sequence({tbs, signatureAlgorithm(), DER::bitString(*signature)});
}

} // namespace tovi::SelfSignedCertificate
