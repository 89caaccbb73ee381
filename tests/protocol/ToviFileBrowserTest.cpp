/*
 * Checks the JSON form of file browser requests and responses, the hashing of their records, and
 * the cutting of an upload into chunks. Most tests go through the general codec, `Wire::encode`
 * and `Wire::decode`, with JSON written out by hand so that one member at a time can be missing,
 * mistyped or out of range. The types' own `encoded()` and `decode()` treat long Base64 data
 * separately, and the last test holds them to the general codec's bytes and verdicts. A refused
 * text shows as an empty optional, a failed encoding as empty bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "tovi/files/ToviFileBrowserLimits.h"
#include "tovi/files/ToviFileBrowserRequest.h"
#include "tovi/files/ToviFileBrowserResponse.h"

using namespace tovi;

namespace {

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Goes through the general codec on purpose, not `ToviFileBrowserResponse::decode`: tests built on
// this helper pin down the behaviour that the long-chunk test then uses as its yardstick.
std::optional<ToviFileBrowserResponse> response(std::string_view json) {
    return Wire::decode<ToviFileBrowserResponse>(asBytes(json));
}

constexpr std::string_view entryJson =
    R"({"id":"1","name":"Notes.txt","path":"/Users/a/Notes.txt","isDirectory":false,"size":12,"modifiedAt":0})";

} // namespace

TEST(ToviFileBrowser, RequestsEncodeOnlyTheirFields) {
    // The whole text is compared, so an unset optional that was written as null would fail here
    // too.
    EXPECT_EQ(text(Wire::encode(ToviFileBrowserRequest{.op = std::string(ToviFileBrowserRequest::list)})),
              R"({"op":"list"})");

    const ToviFileBrowserRequest chunk{.op = std::string(ToviFileBrowserRequest::uploadChunk),
                                       .transferID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                                       .offset = 196'608,
                                       .data = Bytes{0, 1, 2}};
    const auto bytes = Wire::encode(chunk);
    const auto json = Json::parse(bytes);
    // op, transferID, offset and data are set; the unset path, fileName and totalBytes must leave
    // no member behind.
    EXPECT_EQ(json.size(), 4u);
    // Bytes 0, 1, 2 are the bits 000000 000000 000100 000010, which Base64 writes as A, A, E, C.
    EXPECT_EQ(json.at("data"), "AAEC");
    EXPECT_EQ(json.at("offset"), 196'608);
    EXPECT_EQ(Wire::decode<ToviFileBrowserRequest>(bytes), chunk);

    const ToviFileBrowserRequest start{.op = "uploadStart", .path = "/Users/a/Desktop", .transferID = "T",
                                       .fileName = "photo.jpg", .totalBytes = 524'288'000};
    EXPECT_EQ(Wire::decode<ToviFileBrowserRequest>(Wire::encode(start)), start);
}

TEST(ToviFileBrowser, Listings) {
    // The extra member `future` must be skipped, so a peer that sends more than this side knows
    // can still be read.
    const auto listed = response(std::string(R"({"op":"listing","ok":true,"path":"/Users/a","displayName":"a",)") +
                                 R"("parentPath":"/Users","roots":[{"id":"home","title":"Home","path":"/Users/a"}],)" +
                                 R"("entries":[)" + std::string(entryJson) + R"(],"future":{"x":1}})");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->succeeded());
    ASSERT_EQ(listed->entries->size(), 1u);
    EXPECT_EQ(listed->entries->front(),
              (ToviRemoteFileEntry{"1", "Notes.txt", "/Users/a/Notes.txt", false, 12, 0.0}));
    EXPECT_EQ(listed->roots->front(), (ToviRemoteRoot{"home", "Home", "/Users/a"}));
    // Compares optionals, so a second decode that fails is caught as well as one that changes a
    // field.
    EXPECT_EQ(Wire::decode<ToviFileBrowserResponse>(Wire::encode(*listed)), listed);

    // ok true without entries: an empty folder; ok false: a reason and no entries.
    const auto empty = response(R"({"op":"listing","ok":true,"path":"/Users/a/Empty"})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->succeeded());
    // The list stays absent instead of becoming an empty vector, so a reader has to test `entries`
    // before dereferencing it, even after success.
    EXPECT_FALSE(empty->entries);
    const auto refused = response(R"({"op":"listing","ok":false,"message":"Permission denied"})");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->succeeded());
    EXPECT_EQ(refused->message, "Permission denied");
    EXPECT_FALSE(response(R"({"op":"transferResult","transferID":"T"})")->succeeded()); // absent ok fails
}

TEST(ToviFileBrowser, OneBadMemberFailsTheWholeResponse) {
    const std::string entryWithout = R"({"id":"1","name":"a","path":"/a","isDirectory":false,"size":1})";
    // Takes the size as text because 18446744073709551616 fits no 64-bit integer. The date of -1.5
    // also shows, in the largest-size case, that negative and fractional dates decode.
    const auto sized = [](std::string_view size) {
        return R"({"op":"listing","entries":[{"id":"1","name":"a","path":"/a","isDirectory":false,"size":)" +
               std::string(size) + R"(,"modifiedAt":-1.5}]})";
    };
    // `decodes` speaks only of whether the text can be read; a response that decodes may still
    // report failure through `succeeded()`.
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
    };
    // One bad member, however deep, costs the whole response; nothing is dropped or replaced by a
    // default. For sizes the edge is 2^64 - 1 = 18446744073709551615: it is taken, and one more is
    // refused instead of wrapping to 0. The text "AAE" fails because three characters lack the
    // padding that completes a group of four.
    const std::vector<Case> cases{
        {"op missing", R"({"ok":true})", false},
        {"unknown op is carried", R"({"op":"thumbnail","ok":true})", true},
        {"entry without modifiedAt", R"({"op":"listing","ok":true,"entries":[)" + entryWithout + "]}", false},
        {"second entry bad", R"({"op":"listing","entries":[)" + std::string(entryJson) + ",{}]}", false},
        {"root without path", R"({"op":"listing","roots":[{"id":"h","title":"Home"}]})", false},
        {"ok as 1", R"({"op":"listing","ok":1})", false},
        {"eof as text", R"({"op":"downloadChunk","eof":"true"})", false},
        {"negative offset", R"({"op":"downloadChunk","offset":-1})", false},
        {"data not strict Base64", R"({"op":"downloadChunk","data":"AAE"})", false},
        {"size beyond 64 bits", sized("18446744073709551616"), false},
        {"largest size", sized("18446744073709551615"), true},
        {"null optional is absent", R"({"op":"downloadStart","fileName":null})", true},
        {"not an object", R"(["op"])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(response(c.json).has_value(), c.decodes) << c.what;
}

TEST(ToviFileBrowser, EncodingFailsOnlyOnANonFiniteDate) {
    ToviFileBrowserResponse listing{.op = "listing", .ok = true};
    listing.entries = std::vector<ToviRemoteFileEntry>{{"1", "a", "/a", true, 0, 1.0}};
    // The control: with a finite date the same listing encodes, so the failures below come from
    // the date alone.
    EXPECT_FALSE(Wire::encode(listing).empty());
    // JSON has no way to write infinity or NaN, so the encoder reports failure with empty bytes.
    listing.entries->front().modifiedAt = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(Wire::encode(listing).empty());
    listing.entries->front().modifiedAt = std::nan("");
    EXPECT_TRUE(Wire::encode(listing).empty());
}

TEST(ToviFileBrowser, RecordsHashByEveryField) {
    const ToviRemoteFileEntry entry{"1", "a", "/a", false, 1, 2.0};
    std::unordered_set<ToviRemoteFileEntry> entries{entry};
    auto renamed = entry;
    renamed.name = "b";
    EXPECT_FALSE(entries.contains(renamed));
    EXPECT_TRUE(entries.contains(entry));
    auto zero = entry;
    zero.modifiedAt = 0.0;
    auto negativeZero = entry;
    negativeZero.modifiedAt = -0.0;
    // 0.0 and -0.0 compare equal, and equal keys must hash alike or a set could hold both. A hash
    // over the raw bits would break this, because only the sign bit differs.
    EXPECT_EQ(std::hash<ToviRemoteFileEntry>{}(zero), std::hash<ToviRemoteFileEntry>{}(negativeZero));
    std::unordered_set<ToviRemoteRoot> roots{{"h", "Home", "/Users/a"}};
    EXPECT_TRUE(roots.contains({"h", "Home", "/Users/a"}));
    EXPECT_FALSE(roots.contains({"h", "Home", "/Users/b"}));
}

TEST(ToviFileBrowser, UploadChunks) {
    using namespace ToviFileBrowserLimits;
    // An empty file gives a present but empty list, which callers must tell apart from the absent
    // result for a file that is too large.
    EXPECT_EQ(uploadChunks(0)->size(), 0u);
    EXPECT_EQ(*uploadChunks(196'609), (std::vector<Chunk>{{0, 196'608}, {196'608, 1}}));
    // An exact multiple ends with its last full chunk; no chunk of length zero follows.
    EXPECT_EQ(*uploadChunks(196'608), (std::vector<Chunk>{{0, 196'608}}));
    const auto largest = uploadChunks(524'288'000);
    ASSERT_TRUE(largest);
    // 2,666 full chunks of 196,608 bytes cover 524,156,928 bytes, and the remaining 131,072 need
    // one more, hence 2,667.
    EXPECT_EQ(largest->size(), 2667u);
    EXPECT_EQ(largest->back().offset + largest->back().length, 524'288'000u);
    // The limit is inclusive: 524,288,000 bytes are cut up above, one more byte gives no list.
    EXPECT_FALSE(uploadChunks(524'288'001));
}

// A chunk's `data` is written and read straight as Base64; the bytes written and every verdict
// must stay the general codec's, also for texts the shortcut does not expect.
TEST(ToviFileBrowser, LongChunksReadAndWriteAsTheGeneralCodecDoes) {
    // 196,608 is divisible by three, so its Base64 text has 262,144 characters and no padding. The
    // cases below can therefore cut it at a multiple of four and add their own ending.
    Bytes data(196'608);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::string base64 = Base64::encode(data);
    // JSON lets a slash be written with a backslash before it, and both forms mean the same text,
    // so this variant must decode to the same data.
    std::string slashed;
    for (const char c : base64) slashed += c == '/' ? std::string("\\/") : std::string(1, c);
    const std::string id = R"("transferID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
    };
    // 4,000 characters are 1,000 complete groups, so what follows them decides. One added `A`
    // leaves a broken group. `AB==` stands for one byte, but B is 000001 and its last four bits,
    // 0001, would be lost, so a strict reader refuses it. For a repeated `data` the table asks
    // only that the text decodes; the comparison below makes both readers choose the same value.
    const std::vector<Case> cases{
        {"plain", R"({"op":"downloadChunk",)" + id + R"(,"offset":0,"data":")" + base64 + R"(","eof":false})", true},
        {"escaped slashes", R"({"data":")" + slashed + R"(","op":"downloadChunk"})", true},
        {"spaces around", " {\n \"op\" : \"downloadChunk\" ,\t\"data\" : \"" + base64 + "\" } ", true},
        {"unknown member holding data", R"({"op":"x","y":{"data":1},"data":")" + base64 + R"("})", true},
        {"data twice", R"({"op":"x","data":")" + base64 + R"(","data":"AAEC"})", true},
        {"escaped key", R"({"op":"x","d\u0061ta":")" + base64 + R"("})", true},
        {"other escape in the text", R"({"op":"x","data":")" + base64.substr(0, 2000) + R"(\n"})", false},
        {"not Base64", R"({"op":"x","data":")" + base64.substr(0, 4000) + R"(A"})", false},
        {"lost padding bits", R"({"op":"x","data":")" + base64.substr(0, 4000) + R"(AB=="})", false},
        {"no op", R"({"data":")" + base64 + R"("})", false},
        {"offset as text", R"({"op":"x","offset":"1","data":")" + base64 + R"("})", false},
        {"trailing text", R"({"op":"x","data":")" + base64 + R"("}x)", false},
        {"unterminated", R"({"op":"x","data":")" + base64, false},
    };
    for (const auto& c : cases) {
        const auto fast = ToviFileBrowserResponse::decode(asBytes(c.json));
        // Compares whole results, so the two readers must agree on the decoded fields and not just
        // on the verdict.
        EXPECT_EQ(fast, Wire::decode<ToviFileBrowserResponse>(asBytes(c.json))) << c.what;
        EXPECT_EQ(fast.has_value(), c.decodes) << c.what;
        // The same texts are read as requests too. The table holds no verdict for these, so only
        // agreement with the general codec is asked.
        EXPECT_EQ(ToviFileBrowserRequest::decode(asBytes(c.json)), Wire::decode<ToviFileBrowserRequest>(asBytes(c.json)))
            << c.what;
    }
    // Relies on the "plain" case staying first in the table.
    const auto plain = ToviFileBrowserResponse::decode(asBytes(cases.front().json));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->data, data);

    const ToviFileBrowserRequest chunk{.op = "uploadChunk", .transferID = "T", .offset = 0, .data = data};
    // Equality is byte for byte, so member order and number format have to match the general codec
    // as well.
    EXPECT_EQ(chunk.encoded(), Wire::encode(chunk));
    EXPECT_EQ(ToviFileBrowserRequest::decode(chunk.encoded()), chunk);
    const ToviFileBrowserResponse answer{.op = "downloadChunk", .transferID = "T", .offset = 0, .data = data, .eof = true};
    EXPECT_EQ(answer.encoded(), Wire::encode(answer));
    // Short data and none go the general way.
    const ToviFileBrowserRequest small{.op = "uploadChunk", .data = Bytes{1, 2, 3}};
    EXPECT_EQ(small.encoded(), Wire::encode(small));
    EXPECT_EQ(ToviFileBrowserRequest{.op = "list"}.encoded(), Wire::encode(ToviFileBrowserRequest{.op = "list"}));
}
