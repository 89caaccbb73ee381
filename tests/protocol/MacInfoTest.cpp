/*
 * Covers the records exchanged in pairing and the signed description of a Mac. Signing stores the
 * description's JSON bytes, the public key and the signature as Base64; verifying checks the
 * signature over those bytes as sent, then that the signer's fingerprint matches the macID named
 * inside. The tampering test starts from one good record and spoils one thing at a time, so each
 * refusal has a single cause.
 */
#include <gtest/gtest.h>

#include "testing/TestKeys.h"
#include "tovi/core/Base64.h"
#include "tovi/host/pairing/MacInfoSigning.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairRequest.h"
#include "tovi/pairing/PairResult.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/SPKI.h"
#include "tovi/pairing/SignedMacInfo.h"

using namespace tovi;

namespace {

// The macID is derived from the key's fingerprint, so a record signed with that same key verifies
// and one signed with another doesn't. The two addresses cover a missing and a present port.
MacInfo sampleInfo(const KeyHandle& key) {
    MacInfo info;
    info.v = 1;
    info.macID = MacID::make(*SPKI::fingerprint(key));
    info.name = "Studio";
    info.issuedAt = 1'790'000'000.5;
    info.remoteAccess = true;
    info.remotePort = 7455;
    info.internet = false;
    info.addresses = {{"100.64.0.7", std::nullopt, std::string(MacAddress::vpn), "tailnet"},
                      {"192.168.1.20", 7456, std::string(MacAddress::lan), ""}};
    info.macAddresses = std::vector<std::string>{"a8:20:66:01:02:03"};
    return info;
}

std::string text(const Bytes& bytes) { return std::string(asText(bytes)); }

// The same signed record with one field replaced.
SignedMacInfo withInfo(const SignedMacInfo& record, std::string_view json, const KeyHandle& key) {
    // The record's `key` field stays as it was. The result therefore verifies only if `key` here
    // is the one that signed the original and the JSON is a complete MacInfo.
    SignedMacInfo out = record;
    out.info = Base64::encode(asBytes(json));
    out.sig = Base64::encode(*RemoteKey::sign(key, asBytes(json)));
    return out;
}

} // namespace

TEST(MacInfo, RecordsFollowTheirOptionalFields) {
    EXPECT_EQ(text(Wire::encode(MacAddress{"h", std::nullopt, "lan", ""})), R"({"host":"h","kind":"lan","via":""})");
    // An empty `via` is still written, and a missing one is refused; only the port may be left
    // out.
    EXPECT_FALSE(Wire::decode<MacAddress>(asBytes(R"({"host":"h","kind":"lan"})")));
    // An unknown kind is kept as text, so a newer peer's address doesn't make the record
    // unreadable.
    EXPECT_EQ(Wire::decode<MacAddress>(asBytes(R"({"host":"h","kind":"satellite","via":"x","port":9})")),
              (MacAddress{"h", 9, "satellite", "x"}));

    const auto key = fixtures::macKey();
    auto json = Wire::toJson(sampleInfo(key)).value();
    // The removals add up: without macAddresses the record still reads, and then without internet
    // it doesn't.
    json.erase("macAddresses");
    const auto withoutHardware = Wire::fromJson<MacInfo>(json);
    ASSERT_TRUE(withoutHardware);
    EXPECT_FALSE(withoutHardware->macAddresses);
    json.erase("internet");
    EXPECT_FALSE(Wire::fromJson<MacInfo>(json));
    EXPECT_EQ(std::hash<MacInfo>{}(sampleInfo(key)), std::hash<MacInfo>{}(sampleInfo(key)));

    PairRequest request;
    request.method = std::string(PairRequest::code);
    request.proof = "abc";
    request.name = "iPad";
    // Fields that were not set are left out, while `v` is written with its default of 1.
    EXPECT_EQ(text(Wire::encode(request)), R"({"method":"code","name":"iPad","proof":"abc","v":1})");

    const auto goodbye = Wire::decode<Goodbye>(asBytes(R"({"reason":"removed"})"));
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(*goodbye, (Goodbye{"removed", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(Wire::decode<PairResult>(asBytes(R"({"proof":"x"})")));
}

TEST(PairResult, UnknownReasonMessage) {
    // Leaves `ok` at its default, so the result counts as a refusal.
    const auto refused = [](std::optional<std::string> reason, std::optional<std::string> message) {
        PairResult result;
        result.reason = std::move(reason);
        result.message = std::move(message);
        return result.unknownReasonMessage();
    };
    // A known reason yields no message, even though one was sent. For an unknown or missing reason
    // the peer's text is used: line breaks become spaces, the ends are trimmed, blank text counts
    // as none, and 400 characters are cut to 300.
    EXPECT_EQ(refused("code", "Wrong code"), std::nullopt);
    EXPECT_EQ(refused("cable", "  Plug\nit in "), "Plug it in");
    EXPECT_EQ(refused("later", "Try later"), "Try later");
    EXPECT_EQ(refused(std::nullopt, "   "), std::nullopt);
    EXPECT_EQ(refused(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(refused(std::nullopt, std::string(400, 'x'))->size(), 300u);
    PairResult accepted;
    // An accepted result has no refusal to explain, so its message is ignored.
    accepted.ok = true;
    accepted.message = "hello";
    EXPECT_FALSE(accepted.unknownReasonMessage());
}

TEST(SignedMacInfo, VerifiesTheBytesAsSent) {
    const auto key = fixtures::macKey();
    const auto signedInfo = MacInfoSigning::sign(sampleInfo(key), key);
    ASSERT_TRUE(signedInfo);
    const auto verified = signedInfo->verified();
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->info, sampleInfo(key));
    EXPECT_EQ(verified->fingerprint, *SPKI::fingerprint(key));
    const auto roundTrip = Wire::decode<SignedMacInfo>(Wire::encode(*signedInfo));
    ASSERT_TRUE(roundTrip && roundTrip->verified());

    // Keys in another order than a re-encoding would give still verify.
    const std::string reordered = R"({"name":"Studio","v":1,"macID":")" + sampleInfo(key).macID +
                                  R"(","addresses":[],"internet":false,"issuedAt":5,"remotePort":1,"remoteAccess":false})";
    // Decoding and encoding this text again would change its bytes, so this passes only while the
    // check runs on the received bytes.
    const auto shuffled = withInfo(*signedInfo, reordered, key);
    ASSERT_TRUE(shuffled.verified());
    EXPECT_EQ(shuffled.verified()->info.name, "Studio");
}

TEST(SignedMacInfo, RefusesEveryTampering) {
    const auto key = fixtures::macKey();
    const auto good = *MacInfoSigning::sign(sampleInfo(key), key);
    // Changes one bit of the decoded bytes and encodes them again, so the text stays valid Base64
    // and the refusal must come from the content. The modulo keeps the position inside short
    // values.
    const auto flip = [](std::string base64, std::size_t at) {
        Bytes bytes = *Base64::decode(base64);
        bytes[at % bytes.size()] ^= 0x01;
        return Base64::encode(bytes);
    };
    std::vector<std::pair<std::string, SignedMacInfo>> cases;
    for (const std::size_t at : {0u, 10u, 40u}) {
        auto a = good, b = good, c = good;
        a.info = flip(a.info, at);
        b.key = flip(b.key, at + 1);
        c.sig = flip(c.sig, at + 5);
        cases.push_back({"info byte", a});
        cases.push_back({"key byte", b});
        cases.push_back({"sig byte", c});
    }
    auto urlKey = good;
    for (auto& c : urlKey.key) c = c == '+' ? '-' : c == '/' ? '_' : c;
    // A key without + or / is unchanged by the swap and would rightly verify, so the case is added
    // only when the text differs.
    if (urlKey.key != good.key) cases.push_back({"key in URL alphabet", urlKey});
    auto trailing = good;
    Bytes sig = *Base64::decode(trailing.sig);
    sig.push_back(0);
    trailing.sig = Base64::encode(sig);
    cases.push_back({"bytes after the signature", trailing});
    auto shortKey = good;
    // The decoded temporary lives until the end of this statement, so the view into it is still
    // valid while it is encoded.
    shortKey.key = Base64::encode(ByteView(*Base64::decode(good.key)).first(64));
    cases.push_back({"64-byte key", shortKey});
    // Properly signed by the device key, but the description names the Mac's identifier.
    const auto device = fixtures::deviceKey();
    // The signature itself holds here; what must fail is the match between the device key's
    // fingerprint and the macID made from the Mac's key.
    auto foreign = *MacInfoSigning::sign(sampleInfo(key), device);
    cases.push_back({"signer is not the Mac it names", foreign});
    // Correctly signed as well, but the required fields are missing.
    cases.push_back({"not a MacInfo", withInfo(good, R"({"v":1})", key)});

    for (const auto& [what, record] : cases) EXPECT_FALSE(record.verified()) << what;

    auto badSig = good;
    badSig.sig = flip(good.sig, 12);
    // unverifiedInfo reads the description without regard to the signature, so its content says
    // nothing about who sent it.
    ASSERT_TRUE(badSig.unverifiedInfo());
    EXPECT_EQ(badSig.unverifiedInfo()->name, "Studio");
}
