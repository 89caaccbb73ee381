/*
 * Fixes the general rules of the JSON layer with a sample record that has a member of many kinds,
 * along with the Base64 and UUID text forms it relies on. The tests start from one valid record,
 * change a single member and check whether decoding still succeeds, so a refusal can be traced to
 * that member. Failure is reported by value: decoding gives an empty optional, with an error text
 * on request, and encoding gives empty bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/WireSamples.h"

using namespace tovi;
using namespace tovi::samples;

namespace {

Bytes bytes(std::string_view text) { return toBytes(text); }

Json json(std::string_view text) { return Json::parse(text); }

// A valid sample as JSON text, with one member replaced or removed by the caller.
Json validSample() {
    // The token is in lower case so that the tests can see it come back in upper case, and history
    // is left out to stand for an absent optional. The data "AAEC" is the bytes 0, 1, 2.
    return json(R"({"id":7,"offset":-3,"level":255,"scale":1.5,"ratio":0.25,"enabled":true,"name":"Mac",
        "data":"AAEC","token":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","action":"minimize",
        "source":{"window":{"_0":4}},"slots":[5,null,null],"inner":{"count":2}})");
}

// Goes through text and not straight from the JSON value, so the cases also pass through the
// parser that real input meets.
std::optional<Sample> decodeJson(const Json& value, std::string* error = nullptr) {
    const auto text = value.dump();
    return Wire::decode<Sample>(asBytes(text), error);
}

} // namespace

TEST(Wire, DecodesAndReencodesAFullRecord) {
    const auto sample = decodeJson(validSample());
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->id, 7u);
    EXPECT_EQ(sample->data, (Bytes{0, 1, 2}));
    EXPECT_EQ(sample->token.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(sample->action, Action::minimize);
    EXPECT_EQ(sample->source, (Source{Source::Window{4}}));
    EXPECT_EQ(sample->slots, (std::vector<std::optional<std::uint32_t>>{5, std::nullopt, std::nullopt}));
    EXPECT_EQ(sample->inner, (Inner{2, std::nullopt}));
    EXPECT_FALSE(sample->history);

    const auto encoded = Wire::encode(*sample);
    const auto written = Json::parse(encoded);
    EXPECT_EQ(written.at("token"), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(written.contains("history")); // absent optionals are omitted
    EXPECT_FALSE(written.at("inner").contains("label"));
    EXPECT_TRUE(written.at("slots")[1].is_null()); // absent list elements are null
    EXPECT_EQ(written.at("source"), json(R"({"window":{"_0":4}})"));
    // The second decoding must equal the first, although the text differs from the original in the
    // case of the token.
    EXPECT_EQ(Wire::decode<Sample>(encoded), sample);
    // No text in the sample contains a space, so one found here could only come from formatting
    // between members.
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()).find(' '), std::string::npos); // compact
}

TEST(Wire, MemberRules) {
    struct Case {
        const char* what;
        const char* member;
        std::optional<Json> value; // nothing: remove the member
        bool decodes;
    };
    // Numbers are judged by value and range: 7.0 is a whole number, while 256 does not fit 8 bits.
    // A float at 2^63 is one above the largest signed 64-bit value and must be refused before it
    // is converted. In Base64, "AB==" carries 12 bits for one byte, and the four left over are
    // 0001 where they must be zero. An optional member may be null or missing, but a value that is
    // present must be valid all the way down.
    const std::vector<Case> cases{
        {"unknown members are ignored", "extra", json("1"), true},
        {"required missing", "name", std::nullopt, false},
        {"required null", "name", json("null"), false},
        {"optional null", "inner", json("null"), true},
        {"optional missing", "inner", std::nullopt, true},
        {"boolean refuses 1", "enabled", json("1"), false},
        {"boolean refuses 0", "enabled", json("0"), false},
        {"text refuses number", "name", json("3"), false},
        {"number refuses text", "id", json(R"("7")"), false},
        {"u32 max", "id", json("4294967295"), true},
        {"u32 above max", "id", json("4294967296"), false},
        {"u32 refuses -1", "id", json("-1"), false},
        {"u32 refuses fraction", "id", json("1.5"), false},
        {"whole float is whole", "id", json("7.0"), true},
        {"exponent form is whole", "id", json("1e2"), true},
        {"u8 above max", "level", json("256"), false},
        {"i64 min", "offset", json("-9223372036854775808"), true},
        {"i64 above max", "offset", json("9223372036854775808"), false},
        {"i64 float at 2^63", "offset", json("9.223372036854775808e18"), false},
        {"double takes integers", "scale", json("3"), true},
        {"float refuses overflow", "ratio", json("1e300"), false},
        {"Base64 without padding", "data", json(R"("AAE")"), false},
        {"Base64 non-zero trailing bits", "data", json(R"("AB==")"), false},
        {"Base64 URL alphabet", "data", json(R"("-_-_")"), false},
        {"Base64 empty", "data", json(R"("")"), true},
        {"UUID lower case", "token", json(R"("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")"), true},
        {"UUID without hyphens", "token", json(R"("e621e1f8c36c495a93fc0c247a3e6e5f")"), false},
        {"UUID with braces", "token", json(R"("{e621e1f8-c36c-495a-93fc-0c247a3e6e5}")"), false},
        {"raw value case differs", "action", json(R"("Close")"), false},
        {"raw value unknown", "action", json(R"("zoom")"), false},
        {"list refuses object", "slots", json("{}"), false},
        {"list element wrong type", "slots", json(R"([1,"x"])"), false},
        {"nested required missing", "inner", json(R"({"label":"a"})"), false},
        {"nested optional null", "inner", json(R"({"count":1,"label":null})"), true},
        {"nested list of records", "history", json(R"([{"count":1},{"count":2,"label":"b"}])"), true},
        {"nested list bad record", "history", json(R"([{"count":1},{"label":"b"}])"), false},
    };
    for (const auto& c : cases) {
        // Built anew for each case so that one change cannot leak into the next.
        auto value = validSample();
        if (c.value) value[c.member] = *c.value;
        else value.erase(c.member);
        EXPECT_EQ(decodeJson(value).has_value(), c.decodes) << c.what;
    }
}

TEST(Wire, OneKeyEnumerations) {
    struct Case {
        const char* text;
        std::optional<Source> expected;
    };
    // Just the known keys are counted: "none" beside "extra" is accepted, while "none" beside
    // "desktop" is ambiguous and refused. The body must be an object even for a case without a
    // value, so null fails, but unknown members inside it are ignored.
    const std::vector<Case> cases{
        {R"({"none":{},"extra":1})", Source{Source::None{}}},
        {R"({"none":{},"desktop":{}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"none":null})", std::nullopt},
        {R"({"none":{"ignored":true}})", Source{Source::None{}}},
        {R"({"window":{"_0":4294967295}})", Source{Source::Window{4294967295u}}},
        {R"({"window":{"_0":-1}})", std::nullopt},
        {R"({"window":{"_0":1.5}})", std::nullopt},
        {R"({"window":{}})", std::nullopt},
        {R"("none")", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wire::decode<Source>(bytes(c.text)), c.expected) << c.text;
    }
    std::string error;
    EXPECT_FALSE(Wire::decode<Source>(bytes(R"({"none":{},"desktop":{}})"), &error));
    EXPECT_EQ(error, Wire::invalidKeyCountMessage);
    EXPECT_EQ(Json::parse(Wire::encode(Source{Source::None{}})), json(R"({"none":{}})"));
}

TEST(Wire, EncodingFailsOnNonFiniteFloats) {
    Sample sample;
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        sample.scale = bad;
        EXPECT_TRUE(Wire::encode(sample).empty());
    }
    // Put back to a finite number so that the float member alone can cause the next failure.
    sample.scale = 1;
    sample.inner = Inner{};
    sample.ratio = -std::numeric_limits<float>::infinity();
    EXPECT_TRUE(Wire::encode(sample).empty());
}

TEST(Wire, EncodingFailsOnTextThatIsNotUtf8) {
    Sample sample;
    // In order: a lead byte with nothing after it, a byte that UTF-8 does not use, an encoded
    // surrogate, and a zero written in two bytes where one is required.
    for (const char* bad : {"\xC3", "Mac\xFF", "\xED\xA0\x80", "\xC0\x80"}) {
        sample.name = bad;
        EXPECT_TRUE(Wire::encode(sample).empty()) << sample.name;
    }
    // Valid text beyond ASCII must still pass, which shows that the check is not simply refusing
    // high bytes.
    sample.name = "Mac \u2318";
    EXPECT_EQ(Wire::decode<Sample>(Wire::encode(sample))->name, sample.name);
}

TEST(Wire, RefusesInvalidText) {
    for (const char* text : {"", "{", "{\"id\":7}x", "[1,]", "{\"name\":\"\xC3\"}", "{'a':1}"}) {
        EXPECT_FALSE(Wire::decode<Inner>(bytes(text))) << text;
    }
    // White space around and inside the document is allowed, unlike the stray character after the
    // closing brace above.
    EXPECT_EQ(Wire::decode<Inner>(bytes(" {\"count\": 3} ")), (Inner{3, std::nullopt}));
}

TEST(Wire, BareArraysAndNumbers) {
    // A document need not be an object: a plain number or a list can stand at the top, under the
    // same type rules, so true is not taken as 1.
    EXPECT_EQ(Wire::decode<std::uint32_t>(bytes("42")), 42u);
    EXPECT_FALSE(Wire::decode<std::uint32_t>(bytes("true")));
    const auto list = Wire::decode<std::vector<Inner>>(bytes(R"([{"count":1},{"count":2}])"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(Wire::encode(std::uint32_t{42}), bytes("42"));
}

TEST(Wire, EscapesControlCharactersAndKeepsUnicode) {
    Inner inner{1, std::string("a\x01\n\"\xE5\x8F\xB0")};
    const auto encoded = Wire::encode(inner);
    const std::string text(encoded.begin(), encoded.end());
    // Control characters have to be escaped in JSON, by number or by a short form such as \n. The
    // last three bytes are one character beyond ASCII and must stay as they are, not become an
    // escape.
    EXPECT_NE(text.find("\\u0001"), std::string::npos);
    EXPECT_NE(text.find("\\n"), std::string::npos);
    EXPECT_NE(text.find("\xE5\x8F\xB0"), std::string::npos);
    EXPECT_EQ(Wire::decode<Inner>(encoded), inner);
}

TEST(Base64, StrictRoundTrip) {
    // Lengths 0 to 7 cover each remainder of a division by three, and so no padding, one sign and
    // two.
    for (std::size_t n = 0; n < 8; ++n) {
        Bytes data;
        // The values run up to 0xFF and then wrap: for i = 6 the sum is 258, which is stored as 2.
        for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>(0xF0 + i * 3));
        const auto text = Base64::encode(data);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Base64::decode(text), data);
    }
    EXPECT_EQ(Base64::encode(bytes("foobar")), "Zm9vYmFy");
    EXPECT_EQ(Base64::encode(bytes("fo")), "Zm8=");
    // Padding must complete a group of four and stand at the end. "Zm9=" has the right length, but
    // its last digit 9 is 61, or 111101, and the two unused low bits are 01; "Zm8=" ends in 00 and
    // is accepted. The text with a line break has eight characters, so its length alone would not
    // give it away.
    for (const char* bad : {"Zm8", "Zm8==", "Z===", "====", "Zm9=vYmF", "Zm9\nvYmF", "Zm9=", "AB=="}) {
        EXPECT_FALSE(Base64::decode(bad)) << bad;
    }
}

TEST(Uuid, CanonicalForm) {
    const auto id = Uuid::random();
    const auto text = id.string();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(Uuid::parse(text), id);
    // Index 14 is the first digit of the third group, where a UUID holds its version; 4 means it
    // was made from random bits.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(Uuid::random(), id);
    // Besides wrong lengths and a letter that is not hexadecimal, one text has the right 36
    // characters with its first hyphen one place too late, so the positions must be checked as
    // well.
    for (const char* bad : {"", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
                            "E621E1F8C-36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    }
}
