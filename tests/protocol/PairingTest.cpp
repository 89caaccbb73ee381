/*
 * Checks the building blocks of pairing one by one: the typed code with its check digit, the keys
 * and proofs made from it, the recognition tag and the TXT value of the home door. Many tests
 * share validCode, whose last digit is computed by the code under test, so the Damm test with its
 * published example gives the others their footing. The last test compares against fixed answers,
 * so a change made to both making and verifying would still show.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/TestKeys.h"
#include "tovi/core/Base64URL.h"
#include "tovi/host/pairing/HomeDoorValue.h"
#include "tovi/host/pairing/PairingCodeHost.h"
#include "tovi/pairing/HomeDoorTXT.h"
#include "tovi/pairing/PairingCode.h"
#include "tovi/pairing/PairingLabels.h"
#include "tovi/pairing/PairingProof.h"
#include "tovi/pairing/RecognitionTag.h"

using namespace tovi;

namespace {
// A valid code: 11 digits and their Damm digit, found by the published example ("572" → 4).
const std::string validCode = [] {
    std::string code = "57212345678";
    std::vector<std::uint8_t> digits;
    // checkDigit works on the values 0 to 9, not on characters, hence the subtraction.
    for (const char c : code) digits.push_back(static_cast<std::uint8_t>(c - '0'));
    return code + static_cast<char>('0' + PairingCode::checkDigit(digits));
}();

// For text that wrongly passes, the expectation records the failure and length is returned only to
// have a value. A caller that expects length would then agree, so the recorded failure is what
// reveals the error.
PairingCode::Problem problemOf(std::string_view text) {
    const auto result = PairingCode::check(text);
    EXPECT_TRUE(std::holds_alternative<PairingCode::Problem>(result)) << text;
    return std::holds_alternative<PairingCode::Problem>(result) ? std::get<PairingCode::Problem>(result)
                                                                : PairingCode::Problem::length;
}
} // namespace

TEST(PairingCode, DammDigit) {
    const std::uint8_t example[] = {5, 7, 2};
    // Each step looks up the row of the interim digit and the column of the next one, starting at
    // row 0. The first digit 5 therefore gives 9, as the row checked below shows.
    EXPECT_EQ(PairingCode::checkDigit(example), 4);
    // With no digits the interim value stays at its start, 0.
    EXPECT_EQ(PairingCode::checkDigit({}), 0);
    const std::uint8_t withDigit[] = {5, 7, 2, 4};
    // Appending the check digit brings the result back to 0, which is how a complete code can be
    // tested without splitting it.
    EXPECT_EQ(PairingCode::checkDigit(withDigit), 0);
    EXPECT_EQ(PairingCode::table[0], (std::array<std::uint8_t, 10>{0, 3, 1, 7, 5, 9, 8, 6, 4, 2}));
}

TEST(PairingCode, CheckCleansOnlySpacesAndHyphens) {
    const std::string g = validCode.substr(0, 4) + " " + validCode.substr(4, 4) + " " + validCode.substr(8);
    const std::string h = validCode.substr(0, 4) + "-" + validCode.substr(4, 4) + "-" + validCode.substr(8);
    const std::string nbsp = validCode.substr(0, 6) + "\u00A0" + validCode.substr(6);
    // Spaces, hyphens, a no-break space and the output of grouped must all come back as the same
    // twelve digits.
    for (const auto& text : {validCode, g, h, nbsp, PairingCode::grouped(validCode)}) {
        const auto result = PairingCode::check(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << text;
        EXPECT_EQ(std::get<std::string>(result), validCode);
    }
    EXPECT_EQ(PairingCode::grouped(validCode), g);
    // Grouping also works on a partial code and leaves no trailing space.
    EXPECT_EQ(PairingCode::grouped("123456"), "1234 56");

    const std::string fullWidth = validCode.substr(0, 11) + "\uFF10";
    // Wrong characters are reported as length, not as a typo. That holds for a letter, a tab and
    // the full-width zero, even where the text has twelve characters.
    for (const auto& text : {validCode.substr(0, 11), validCode + "0", validCode.substr(0, 11) + "a",
                             validCode.substr(0, 6) + "\t" + validCode.substr(6), fullWidth, std::string()}) {
        EXPECT_EQ(problemOf(text), PairingCode::Problem::length) << text;
    }
}

TEST(PairingCode, CatchesEveryWrongDigitAndNeighbourSwap) {
    // With twelve positions and nine wrong digits for each, this tries 108 single-digit errors.
    for (std::size_t i = 0; i < validCode.size(); ++i) {
        for (char d = '0'; d <= '9'; ++d) {
            // The original digit would give back the valid code, which has no problem to report.
            if (d == validCode[i]) continue;
            std::string typo = validCode;
            typo[i] = d;
            EXPECT_EQ(problemOf(typo), PairingCode::Problem::typo) << typo;
        }
        // Swapping two equal digits changes nothing, so such a pair is left out. The bound comes
        // first, since the last digit has no right neighbour.
        if (i + 1 < validCode.size() && validCode[i] != validCode[i + 1]) {
            std::string swapped = validCode;
            std::swap(swapped[i], swapped[i + 1]);
            EXPECT_EQ(problemOf(swapped), PairingCode::Problem::typo) << swapped;
        }
    }
}

TEST(PairingCode, GeneratesWithoutModuloBias) {
    // Bytes 250..255 are skipped: a source that gives only those and then 0..15 yields 0..9, 0.
    int call = 0;
    const RandomSource source = [&call](std::span<std::uint8_t> out) {
        // The first call gives only 250 to 255, over and over, and later calls count up from 0.
        // Bytes below 250 fall evenly on ten digits, 25 for each, while 250 to 255 would favour 0
        // to 5.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = call == 0 ? static_cast<std::uint8_t>(250 + i % 6) : static_cast<std::uint8_t>(i);
        ++call;
        return true;
    };
    const auto code = PairingCode::generate(source);
    ASSERT_TRUE(code);
    // Bytes 0 to 10 modulo 10 give these eleven digits. The twelfth is the check digit, which the
    // next line tests through check.
    EXPECT_EQ(code->substr(0, 11), "01234567890");
    EXPECT_TRUE(std::holds_alternative<std::string>(PairingCode::check(*code)));
    // A failing random source must yield no code at all, not one built from unfilled bytes.
    EXPECT_FALSE(PairingCode::generate(fixtures::failingRandom()));
    const auto fresh = PairingCode::generate();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(std::holds_alternative<std::string>(PairingCode::check(*fresh)));
}

TEST(PairingProof, ProofsBindTheKeyAndBothFingerprintsInOrder) {
    // The two fingerprints differ, so that exchanging them changes the message under the proof.
    const Bytes device(32, 0xD1), mac(32, 0x3A), key = PairingProof::qrKey(Bytes(16, 5));
    const Bytes deviceProof = PairingProof::deviceProof(key, device, mac);
    const Bytes macProof = PairingProof::macProof(key, mac, device);
    ASSERT_EQ(deviceProof.size(), 32u);
    EXPECT_TRUE(PairingProof::isValidDeviceProof(deviceProof, key, device, mac));
    EXPECT_TRUE(PairingProof::isValidMacProof(macProof, key, mac, device));
    EXPECT_FALSE(PairingProof::isValidMacProof(deviceProof, key, mac, device)); // labels differ
    EXPECT_FALSE(PairingProof::isValidDeviceProof(deviceProof, key, mac, device));
    EXPECT_FALSE(PairingProof::isValidDeviceProof(deviceProof, Bytes(16, 6), device, mac));
    // A correct prefix is not enough, and neither is the full proof with a byte added: the length
    // must be exactly 32.
    EXPECT_FALSE(PairingProof::isValidDeviceProof(ByteView(deviceProof).first(31), key, device, mac));
    Bytes longer = deviceProof;
    longer.push_back(0);
    EXPECT_FALSE(PairingProof::isValidDeviceProof(longer, key, device, mac));
}

TEST(PairingProof, CodeKeyNeedsTwelveDigitsAndTheMacFingerprint) {
    const Bytes mac(32, 0x3A);
    const auto key = PairingProof::codeKey(validCode, mac);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    // Independent derivation with the library's own call.
    const Bytes salt = toBytes(std::string(PairingLabels::codeSaltPrefix) + std::string(asText(mac)));
    Bytes expected(32);
    // The password is the twelve digits as ASCII text, not their numeric values.
    PKCS5_PBKDF2_HMAC(validCode.data(), 12, salt.data(), static_cast<int>(salt.size()), 600000, EVP_sha256(), 32, expected.data());
    EXPECT_EQ(*key, expected);
    EXPECT_FALSE(PairingProof::codeKey(validCode.substr(0, 11), mac));
    // Twelve characters, but the last is a space. codeKey does not clean its input, so text has to
    // go through PairingCode::check first.
    EXPECT_FALSE(PairingProof::codeKey(validCode.substr(0, 11) + " ", mac));
}

TEST(RecognitionTag, MatchesOnlyItsOwnKey) {
    const Bytes key(32, 0x42), other(32, 0x43);
    const Bytes nonce{1, 2, 3, 4, 5, 6};
    const auto tag = RecognitionTag::make(key, ByteView(nonce));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->size(), 16u);
    // The six nonce bytes take eight characters without padding. The other eight of the sixteen
    // depend on the key.
    EXPECT_EQ(tag->substr(0, 8), Base64URL::encode(nonce));
    EXPECT_TRUE(RecognitionTag::matches(*tag, key));
    EXPECT_FALSE(RecognitionTag::matches(*tag, other));
    EXPECT_FALSE(RecognitionTag::matches(tag->substr(0, 15), key));
    EXPECT_FALSE(RecognitionTag::matches(*tag + "A", key));
    // The length is still sixteen, but padding is not accepted.
    EXPECT_FALSE(RecognitionTag::matches(tag->substr(0, 14) + "==", key));
    std::string flipped = *tag;
    // Sixteen characters hold exactly twelve bytes, so the last one has no spare bits and changing
    // it changes the decoded tag.
    flipped[15] = flipped[15] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(RecognitionTag::matches(flipped, key));

    // A nonce of the wrong length is replaced by random bytes.
    const Bytes five{1, 2, 3, 4, 5};
    // The counting source starts at 0x10, so the six bytes expected below prove that the five
    // given were not used.
    const auto random = RecognitionTag::make(key, ByteView(five), fixtures::countingRandom(0x10));
    ASSERT_TRUE(random);
    EXPECT_EQ(random->substr(0, 8), Base64URL::encode(Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
    EXPECT_TRUE(RecognitionTag::matches(*random, key));
    // With neither a nonce nor random bytes there is no tag.
    EXPECT_FALSE(RecognitionTag::make(key, std::nullopt, fixtures::failingRandom()));
}

TEST(HomeDoorTXT, ReadsTheDoor) {
    using Door = HomeDoorTXT::Door;
    EXPECT_EQ(HomeDoorTXT::value(true), "1");
    EXPECT_EQ(HomeDoorTXT::value(false), "0");
    // Without a p entry the door is plain, and only the value 0 opens it, so an empty value asks
    // for pairing. The key may be in either case, but lower-case p wins when both are present.
    const struct {
        std::map<std::string, std::string> entries;
        Door door;
    } pairs[] = {
        {{}, Door::plain},
        {{{"r", "x"}}, Door::plain},
        {{{"p", "0"}}, Door::open},
        {{{"P", "1"}}, Door::pairingRequired},
        {{{"p", ""}}, Door::pairingRequired},
        {{{"p", "0"}, {"P", "1"}}, Door::open},
        {{{"p", "1"}, {"P", "0"}}, Door::pairingRequired},
    };
    for (const auto& c : pairs) EXPECT_EQ(HomeDoorTXT::door(c.entries), c.door);

    // The list form can also hold a key without a value, which a map of strings cannot express. It
    // counts like an empty value and asks for pairing.
    const std::vector<HomeDoorTXT::TXTEntry> none{{"r", "abc"}};
    const std::vector<HomeDoorTXT::TXTEntry> open{{"P", "0"}};
    const std::vector<HomeDoorTXT::TXTEntry> bare{{"p", std::nullopt}};
    EXPECT_EQ(HomeDoorTXT::door(none), Door::plain);
    EXPECT_EQ(HomeDoorTXT::door(open), Door::open);
    EXPECT_EQ(HomeDoorTXT::door(bare), Door::pairingRequired);
}

// Known answers, computed outside the library (OpenSSL's command line: PBKDF2 and HMAC-SHA256).
// A changed label, salt layout or message order breaks every saved pairing, and fails here.
TEST(PairingProof, KnownAnswersPinTheLabels) {
    using fixtures::fromHex;
    const Bytes mac(32, 0x11), device(32, 0x22), recognitionKey(32, 0x33);
    const auto key = PairingProof::codeKey("123456789012", mac);
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, fromHex("5c3bd9aaec02bc988e49d3c02378730105e44b323b3ff0828b15a395fa526136"));
    // The proofs use the key derived above, so when that check fails these fail with it. Look at
    // the key first.
    EXPECT_EQ(PairingProof::deviceProof(*key, device, mac),
              fromHex("494fe5fba0de8411099a1c26854cf2c1235b2f4387816df255b055fe8034d235"));
    EXPECT_EQ(PairingProof::macProof(*key, mac, device),
              fromHex("5133d4a04bcfa0d76fdc24a8aba7bd0423a316f22e2d1b6305f45db432ed2ad9"));
    const Bytes nonce{1, 2, 3, 4, 5, 6};
    // The first eight characters, AQIDBAUG, are the nonce bytes 1 to 6, so a difference after them
    // points to the keyed part.
    EXPECT_EQ(RecognitionTag::make(recognitionKey, ByteView(nonce)), "AQIDBAUGEL7UPBJr");
    EXPECT_TRUE(RecognitionTag::matches("AQIDBAUGEL7UPBJr", recognitionKey));
}
