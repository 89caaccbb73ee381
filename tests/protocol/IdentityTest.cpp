/*
 * Checks the chain that turns a P-256 key into a device identity: key import and export, the
 * encoded public key, its fingerprint, the short text forms and the self-signed certificate. Fixed
 * keys and a counting random source make the results comparable byte for byte, while fresh keys
 * are tested by round trip. The fingerprint depends on the public key alone, so it must agree
 * whether it is taken from a point, a key or a certificate. Malformed input and failing randomness
 * give an empty result at each stage.
 */
#include <gtest/gtest.h>

#include <openssl/rsa.h>

#include "testing/TestKeys.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/DER.h"
#include "tovi/identity/MacID.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/SPKI.h"
#include "tovi/identity/SelfSignedCertificate.h"

using namespace tovi;
using tovi::fixtures::fromHex;

TEST(Base64URL, DecodesStrictlyAndRoundTrips) {
    // Each text has one accepted spelling. "AB" carries 12 bits for one byte, and the four left
    // over are 0001, so it is refused where "AA" passes. "-_8" stands for 62, 63, 60, which gives
    // FB FF and two zero bits. The last literal is split so that the "A" isn't read as part of the
    // hex escape.
    const struct {
        std::string_view text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"", Bytes{}},
        {"AA", Bytes{0}},
        {"AB", std::nullopt},        // unused bits not zero
        {"AAA", Bytes{0, 0}},
        {"A", std::nullopt},         // length 1 modulo 4
        {"AAAAA", std::nullopt},
        {"AA==", std::nullopt},      // padding is never written
        {"-_8", Bytes{0xFB, 0xFF}},
        {"+/8", std::nullopt},       // the standard alphabet is refused
        {"AA A", std::nullopt},
        {"AA\n", std::nullopt},
        {"\xC3\xA9" "A", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64URL::decode(c.text), c.bytes) << c.text;

    Bytes bytes(32);
    // The multiplication spreads the values over the byte range, with the cast wrapping them
    // modulo 256.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 250);
    const auto text = Base64URL::encode(bytes);
    // Without padding the length is the bit count divided by six, rounded up: 256 bits take 43
    // characters, 128 take 22 and 96 take exactly 16.
    EXPECT_EQ(text.size(), 43u);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(Base64URL::decode(text), bytes);
    EXPECT_EQ(Base64URL::encode(Bytes(16)).size(), 22u);
    EXPECT_EQ(Base64URL::encode(Bytes(12)).size(), 16u);
}

TEST(MacID, MakesSixteenCharactersFromEightyBits) {
    // Ten bytes are 80 bits, or 16 characters of five bits each. Nine bytes are too few and give
    // an empty string instead of a shorter name.
    EXPECT_EQ(MacID::make(Bytes(10, 0)), "0000000000000000");
    EXPECT_EQ(MacID::make(Bytes(10, 0xFF)), "ZZZZZZZZZZZZZZZZ");
    EXPECT_EQ(MacID::make(Bytes(9, 0xFF)), "");
    const Bytes fingerprint = fromHex(fixtures::deviceFingerprintHex);
    EXPECT_EQ(MacID::make(fingerprint), fixtures::deviceMacID);
    // Only the first ten bytes of a fingerprint matter, so the full digest and its prefix give the
    // same name.
    EXPECT_EQ(MacID::make(ByteView(fingerprint).first(10)), fixtures::deviceMacID);
    EXPECT_EQ(RemoteIdentity::shortName(fingerprint), "GPCTMW");
    // Six characters at five bits each need 30 bits, and three bytes hold 24.
    EXPECT_EQ(RemoteIdentity::shortName(Bytes(3)), "");
}

TEST(MacID, WellFormedOnlyInTheAlphabet) {
    EXPECT_TRUE(MacID::isWellFormed("GPCTMWC0710K7WYV"));
    // One text is too short and one too long. The others have the right length but contain a
    // lower-case letter, one of I, L, O and U, or a space, none of which is mapped to a similar
    // character.
    for (const auto* text : {"GPCTMWC0710K7WY", "GPCTMWC0710K7WYVV", "gPCTMWC0710K7WYV", "IPCTMWC0710K7WYV",
                             "LPCTMWC0710K7WYV", "OPCTMWC0710K7WYV", "UPCTMWC0710K7WYV", "GPCTMWC0710K7WY "}) {
        EXPECT_FALSE(MacID::isWellFormed(text)) << text;
    }
}

TEST(DER, WritesLengthsAndIntegers) {
    // Leading zeros are stripped, then one 00 is put back if the top bit is set, because DER
    // integers are signed and 80 alone would read as negative. Zero and empty input both become a
    // single 00 byte.
    EXPECT_EQ(DER::integer(Bytes{0, 0, 0x80}), (Bytes{0x02, 0x02, 0x00, 0x80}));
    EXPECT_EQ(DER::integer(Bytes{0x80}), (Bytes{0x02, 0x02, 0x00, 0x80}));
    EXPECT_EQ(DER::integer(Bytes{0}), (Bytes{0x02, 0x01, 0x00}));
    EXPECT_EQ(DER::integer(Bytes{}), (Bytes{0x02, 0x01, 0x00}));
    EXPECT_EQ(DER::integer(Bytes{0, 0, 0x7F}), (Bytes{0x02, 0x01, 0x7F}));
    // Lengths up to 127 take one byte. Above that, the first byte is 0x80 plus the number of
    // length bytes that follow: 300 is 0x012C, hence 82 01 2C.
    EXPECT_EQ(DER::length(127), (Bytes{0x7F}));
    EXPECT_EQ(DER::length(128), (Bytes{0x81, 0x80}));
    EXPECT_EQ(DER::length(200), (Bytes{0x81, 0xC8}));
    EXPECT_EQ(DER::length(256), (Bytes{0x82, 0x01, 0x00}));
    EXPECT_EQ(DER::length(300), (Bytes{0x82, 0x01, 0x2C}));
    EXPECT_EQ(DER::set({Bytes{2}, Bytes{1}}), (Bytes{0x31, 0x02, 0x02, 0x01}));
}

TEST(RemoteKey, ExportsAndImportsNinetySevenBytes) {
    const Bytes exported = fromHex(fixtures::deviceKeyHex);
    const auto key = RemoteKey::importPrivate(exported);
    ASSERT_TRUE(key);
    EXPECT_EQ(RemoteKey::exportPrivate(*key), exported);
    // The 97 bytes are the 65-byte uncompressed public point followed by the 32-byte private
    // scalar.
    EXPECT_EQ(RemoteKey::publicPoint(*key), Bytes(exported.begin(), exported.begin() + 65));

    const auto fresh = RemoteKey::generate();
    ASSERT_TRUE(fresh);
    const auto again = RemoteKey::exportPrivate(*fresh);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 97u);
    EXPECT_EQ(SPKI::fingerprint(*RemoteKey::importPrivate(*again)), SPKI::fingerprint(*fresh));
}

TEST(RemoteKey, RefusesMalformedImports) {
    const Bytes exported = fromHex(fixtures::deviceKeyHex);
    // Joins one key's point to another key's scalar. Both halves are valid alone, so the import
    // has to check that they belong together.
    Bytes foreignScalar = exported;
    const Bytes other = fromHex(fixtures::macKeyHex);
    std::copy(other.begin() + 65, other.end(), foreignScalar.begin() + 65);
    Bytes offCurve = exported;
    // Flips the lowest bit of the last byte of Y. The new Y differs by one, so the point no longer
    // lies on the curve.
    offCurve[64] ^= 1;
    for (const auto& bytes : {Bytes(exported.begin(), exported.end() - 1), Bytes(98, 4), foreignScalar, offCurve}) {
        EXPECT_FALSE(RemoteKey::importPrivate(bytes));
    }
    // A bare public point gets the same scrutiny: one byte short is refused, and so is the right
    // length with a point off the curve.
    EXPECT_FALSE(RemoteKey::publicKey(Bytes(exported.begin(), exported.begin() + 64)));
    EXPECT_FALSE(RemoteKey::publicKey(Bytes(offCurve.begin(), offCurve.begin() + 65)));
}

TEST(SPKI, FingerprintIsTheDigestOfNinetyOneBytes) {
    const auto key = fixtures::deviceKey();
    const auto point = *RemoteKey::publicPoint(key);
    const Bytes der = SPKI::der(point);
    // A fixed 26-byte header plus the 65-byte point makes 91 bytes.
    ASSERT_EQ(der.size(), 91u);
    EXPECT_EQ(Bytes(der.begin(), der.begin() + 26),
              fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200"));
    EXPECT_EQ(SPKI::fingerprint(point), fromHex(fixtures::deviceFingerprintHex));
    EXPECT_EQ(SPKI::fingerprint(key), fromHex(fixtures::deviceFingerprintHex));
    const auto publicOnly = RemoteKey::publicKey(point);
    ASSERT_TRUE(publicOnly);
    EXPECT_EQ(SPKI::fingerprint(*publicOnly), fromHex(fixtures::deviceFingerprintHex));
}

TEST(SPKI, OtherKeysHaveNoFingerprint) {
    const auto p384 = adoptKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp384r1"));
    // secp256k1 points have the same 65-byte size as P-256 ones, so a check on length alone would
    // let this key through.
    const auto k256 = adoptKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1"));
    const auto rsa = adoptKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
    for (const auto& key : {p384, k256, rsa}) {
        ASSERT_TRUE(key);
        EXPECT_FALSE(SPKI::fingerprint(key));
        EXPECT_FALSE(SelfSignedCertificate::make(key));
        EXPECT_FALSE(RemoteIdentity::make(key));
    }
    // An empty handle is answered with no fingerprint, just like a key of the wrong kind.
    EXPECT_FALSE(SPKI::fingerprint(KeyHandle()));
    EXPECT_FALSE(RemoteKey::publicPoint(rsa));
}

namespace {
std::string asn1Text(const ASN1_TIME* time) {
    // Certificate times can be stored with two-digit or four-digit years; converting gives one
    // form to compare. The conversion returns a new object, which is freed here after its text has
    // been copied.
    ASN1_GENERALIZEDTIME* general = ASN1_TIME_to_generalizedtime(time, nullptr);
    std::string text(reinterpret_cast<const char*>(general->data), static_cast<std::size_t>(general->length));
    ASN1_GENERALIZEDTIME_free(general);
    return text;
}
} // namespace

TEST(SelfSignedCertificate, IsAVersionThreeCertificateThatVerifiesWithItsKey) {
    const auto key = fixtures::deviceKey();
    const auto der = SelfSignedCertificate::make(key, fixtures::countingRandom(0xF0));
    ASSERT_TRUE(der);
    // Usually 310 to 312 bytes; a signature whose r or s is short makes it a little smaller.
    EXPECT_LE(der->size(), 312u);
    EXPECT_GE(der->size(), 300u);
    EXPECT_EQ((*der)[0], 0x30);
    EXPECT_EQ((*der)[1], 0x82);
    // The outer header is 30 82 and two length bytes. Those give the size of the content, so
    // adding the four header bytes must give the whole size.
    EXPECT_EQ(((*der)[2] << 8 | (*der)[3]) + 4u, der->size());

    // d2i_X509 moves the pointer it is given past what it read, so it gets a separate cursor.
    const unsigned char* cursor = der->data();
    const auto certificate = adoptCertificate(d2i_X509(nullptr, &cursor, static_cast<long>(der->size())));
    ASSERT_TRUE(certificate);
    // X.509 stores the version counting from zero.
    EXPECT_EQ(X509_get_version(certificate.get()), 2); // version 3
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(certificate.get()), X509_get_subject_name(certificate.get())), 0);
    EXPECT_EQ(asn1Text(X509_get0_notBefore(certificate.get())), "20260101000000Z");
    EXPECT_EQ(asn1Text(X509_get0_notAfter(certificate.get())), "99991231235959Z");
    EXPECT_EQ(X509_verify(certificate.get(), X509_get0_pubkey(certificate.get())), 1);
    EXPECT_EQ(X509_get_ext_count(certificate.get()), 0);

    // Name bytes F0..F7, serial bytes F8..07 with the first made odd and below 0x80.
    const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate.get());
    ASSERT_EQ(serial->length, 16);
    EXPECT_EQ(serial->type, V_ASN1_INTEGER); // positive
    // F8 with the top bit cleared is 78, and setting the lowest bit gives 79. This keeps the
    // serial positive and nonzero without an extra leading byte; the next byte stays F9.
    EXPECT_EQ(serial->data[0], 0x79);
    EXPECT_EQ(serial->data[1], 0xF9);
    char common[64] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, common, sizeof common);
    // The common name is the eight drawn bytes written as lower-case hex.
    EXPECT_STREQ(common, "f0f1f2f3f4f5f6f7");

    // The to-be-signed part is reproducible from the same draws.
    const Bytes tbs = SelfSignedCertificate::toBeSigned(*RemoteKey::publicPoint(key), fromHex("79f9fafbfcfdfeff0001020304050607"),
                                                        fromHex("f0f1f2f3f4f5f6f7"));
    ASSERT_EQ(tbs.size(), 221u);
    EXPECT_EQ(Bytes(tbs.begin(), tbs.begin() + 3), fromHex("3081da"));
    // Expects the signed part right after the four-byte outer header. The signature itself isn't
    // compared, since ECDSA normally differs from one signing to the next.
    EXPECT_TRUE(std::search(der->begin(), der->end(), tbs.begin(), tbs.end()) == der->begin() + 4);

    EXPECT_FALSE(SelfSignedCertificate::make(key, fixtures::failingRandom()));
}

TEST(RemoteIdentity, SameKeyGivesSameFingerprintAndNewCertificate) {
    const auto key = fixtures::deviceKey();
    const auto first = RemoteIdentity::make(key);
    const auto second = RemoteIdentity::make(key);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->fingerprint(), fromHex(fixtures::deviceFingerprintHex));
    EXPECT_EQ(first->fingerprint(), second->fingerprint());
    // Each certificate draws a new name and serial, so the DER differs while the key and its
    // fingerprint stay the same. Peers should therefore be matched by fingerprint, not by
    // certificate bytes.
    EXPECT_NE(first->certificateDER(), second->certificateDER());
    EXPECT_EQ(SPKI::fingerprint(first->certificate().get()), first->fingerprint());
    EXPECT_FALSE(RemoteIdentity::make(key, fixtures::failingRandom()));
}
