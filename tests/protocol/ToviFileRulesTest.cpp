// The name, path, batch and chat rules, and the packet codec, at their limits.
#include <gtest/gtest.h>

#include "tovi/core/StreamMessage.h"
#include "tovi/files/ExclusiveRename.h"
#include "tovi/files/ToviFileRules.h"

#include "support/FileChannelPair.h"

using namespace tovi;
using namespace tovi::testing;
using Packet = ToviFileChannelPacket;
using Kind = Packet::Kind;

namespace {

// Checks the file and chat rules, the packet codec and the exclusive rename at the edges of what
// they accept. The rule tests are mostly tables: each row pairs an input with the expected verdict
// and is printed when it fails, and limits are tested on both sides. The packet tests hold the
// fast path for long chunks against the general Wire codec, so the two must agree on broken input
// as well. The rename test runs the same steps through the normal move and its fallback.
std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(FileRules, ItemNames) {
    // The limit counts UTF-8 bytes, not characters, so 85 three-byte characters fill it exactly.
    // The name with a NUL inside is built with an explicit length; from a plain literal it would
    // end at the NUL and become the harmless name "nul".
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"report.pdf", true},
        {repeat("中", 85), true},        // 255 bytes
        {repeat("中", 85) + "a", false}, // 256 bytes
        {"", false},
        {".profile", false},
        {"a:b", false},
        {"a\\b", false},
        {"a/b", false},
        {"tab\t", false},
        {std::string("nul\0x", 5), false},
        {"bidi\u202e", false}, // Cf
        {"\xff\xfe", false},   // not UTF-8
        {"caf\u00e9 ☕", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ToviFileRules::validName(c.name), c.valid) << c.name;
}

TEST(FileRules, EntryPaths) {
    using Path = std::vector<std::string>;
    // Going by the labels, the sum counts one extra byte per component: 255 + 255 + 255 + 254 =
    // 1,019, plus 4, is 1,023 and passes, while four times 255 gives 1,024. The rows of one-letter
    // components stay far below that (257 * 2 = 514), so there the number of components alone
    // decides.
    const struct {
        const char* label;
        Path components;
        bool valid;
    } cases[] = {
        {"256 components", Path(256, "a"), true},
        {"257 components", Path(257, "a"), false},
        {"sum 1,023",
         {std::string(255, 'a'), std::string(255, 'b'), std::string(255, 'c'), std::string(254, 'd')},
         true},
        {"sum 1,024",
         {std::string(255, 'a'), std::string(255, 'b'), std::string(255, 'c'), std::string(255, 'd')},
         false},
        {"hidden component", {"box", ".hidden"}, true},
        {"empty list", {}, false},
        {"dot dot", {"a", ".."}, false},
        {"dot", {"."}, false},
        {"empty component", {"a", ""}, false},
        {"colon", {"a:b"}, false},
        {"control", {"a\x01"}, false},
        {"256-byte component", {std::string(256, 'x')}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ToviFileRules::validComponents(c.components), c.valid) << c.label;
}

TEST(FileRules, Batches) {
    const ToviFileBatchItem one{Uuid::random(), "one", 1, false};
    const ToviFileBatchItem two{Uuid::random(), "two", 0, true};
    // Keeps the name "two", so the repeated id is the only thing wrong with that batch.
    auto sameId = two;
    sameId.id = one.id;
    // Each refused list breaks one rule. The two spellings of café differ in bytes, one with a
    // single code point for é and one with e and a combining accent, but are canonically equal and
    // so count as the same name. A folder must state size 0.
    const struct {
        const char* label;
        std::vector<ToviFileBatchItem> items;
        bool valid;
    } cases[] = {
        {"two items", {one, two}, true},
        {"one item", {one}, false},
        {"none", {}, false},
        {"same id", {one, sameId}, false},
        {"same name", {one, {Uuid::random(), "one", 3, false}}, false},
        {"canonically equal names",
         {{Uuid::random(), "caf\u00e9", 1, false}, {Uuid::random(), "cafe\u0301", 1, false}},
         false},
        {"hidden name", {one, {Uuid::random(), ".x", 1, false}}, false},
        {"negative size", {one, {Uuid::random(), "n", -1, false}}, false},
        {"folder with size", {one, {Uuid::random(), "d", 1, true}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ToviFileRules::validBatch(c.items), c.valid) << c.label;
}

TEST(FileRules, ChatLines) {
    // The length is checked on the text as it came: 4,090 spaces and 7 letters are 4,097 bytes and
    // refused, though trimming would leave only 7. Blank includes the wide space U+3000. Only the
    // ends are trimmed, so line breaks inside stay.
    const struct {
        const char* label;
        std::string text;
        std::optional<std::string> kept;
    } cases[] = {
        {"trimmed", " \n hello there \r\n", "hello there"},
        {"4,096 bytes", std::string(4096, 'a'), std::string(4096, 'a')},
        {"4,097 bytes", std::string(4097, 'a'), std::nullopt},
        {"too long before trimming", std::string(4090, ' ') + "abcdefg", std::nullopt},
        {"blank", " \n\t\u3000 ", std::nullopt},
        {"empty", "", std::nullopt},
        {"inner breaks stay", "a\n\nb", "a\n\nb"},
        {"not UTF-8", "\xc3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ToviFileRules::chatLine(c.text), c.kept) << c.label;
}

TEST(FileRules, FirstBatchOfferKeepsItsListUpTo1MiBOfJson) {
    Packet offer(Kind::offer, Uuid::random());
    offer.name = "a";
    offer.size = 0;
    offer.batchID = offer.id;
    // All the items share one id, which the batch rules would refuse; this check looks only at the
    // encoded size.
    offer.items = std::vector<ToviFileBatchItem>(3000, ToviFileBatchItem{*offer.id, std::string(200, 'n'), 0, false});
    // Grow one name until the JSON is exactly at the limit.
    const auto base = offer.encoded().size();
    // Has to stop the test: the subtraction below is unsigned and would wrap to a huge padding if
    // the base were already over the limit.
    ASSERT_LT(base, ToviFileRules::offerByteLimit);
    // Each x is one byte in the JSON too, so the padding adds exactly the missing number of bytes.
    offer.items->back().name += std::string(ToviFileRules::offerByteLimit - base, 'x');
    EXPECT_EQ(offer.encoded().size(), ToviFileRules::offerByteLimit);
    EXPECT_TRUE(ToviFileRules::fitsOfferLimit(offer));
    // One byte more is refused, which shows that the limit itself is still allowed.
    offer.items->back().name += "x";
    EXPECT_FALSE(ToviFileRules::fitsOfferLimit(offer));
}

TEST(FilePacket, RoundTripsEveryFieldAndOmitsAbsentOnes) {
    Packet full(Kind::offer, Uuid::random());
    full.name = "n";
    // The extreme values would not survive a detour through floating point. Several flags are set
    // to false on purpose, because a flag that is present but false must not come back as absent.
    full.size = INT64_MAX;
    full.offset = INT64_MIN;
    full.bytes = Bytes{0, 1, 255};
    full.supportsBatches = false;
    full.batchID = Uuid::random();
    full.items = std::vector<ToviFileBatchItem>{{Uuid::random(), "i", 1, true}};
    full.supportsFolders = true;
    full.isFolder = false;
    full.components = std::vector<std::string>{"a", "b"};
    full.supportsChat = true;
    full.text = "好";
    EXPECT_EQ(Packet::decode(full.encoded()), full);

    // Compared as exact text: fields without a value leave no key behind, not even a null.
    EXPECT_EQ(asText(Packet(Kind::saved).encoded()), R"({"kind":"saved"})");
    const auto ready = Packet::ready();
    EXPECT_EQ(asText(ready.encoded()),
              R"({"kind":"ready","supportsBatches":true,"supportsChat":true,"supportsFolders":true})");
}

TEST(FilePacket, RefusesWhatIsNotAPacket) {
    // Among the less obvious ones: 9223372036854775808 is one more than a signed 64-bit integer
    // holds, AB== has leftover bits that are not zero, the 1 for supportsChat is a number and not
    // a boolean, and the batch item has no folder flag.
    const char* payloads[] = {
        R"({"kind":"offers"})",
        R"({"id":"00000000-0000-0000-0000-000000000000"})",
        R"({"kind":"offer","id":"not-a-uuid"})",
        R"({"kind":"offer","size":"5"})",
        R"({"kind":"offer","size":9223372036854775808})",
        R"({"kind":"chunk","bytes":"AB=="})",
        R"({"kind":"ready","supportsChat":1})",
        R"({"kind":"offer","items":[{"id":"00000000-0000-0000-0000-000000000000","name":"a","size":0}]})",
        R"({"kind":"chat","text":"a")",
        "[]",
    };
    for (const auto* payload : payloads) EXPECT_FALSE(Packet::decode(asBytes(payload)).has_value()) << payload;
    // The counterpart to the list: kind alone is enough, so the refusals above do not come from
    // missing optional fields.
    EXPECT_TRUE(Packet::decode(asBytes(R"({"kind":"ready"})")).has_value());
}

TEST(FilePacket, LongChunksTakeTheShortcutWithTheGeneralCodecsResults) {
    Packet chunk(Kind::chunk, Uuid::random());
    chunk.offset = 131072;
    chunk.bytes = Bytes(131072);
    // Steps of 7 run through all 256 byte values, so the Base64 text contains the slash that the
    // escaped spelling below depends on.
    for (std::size_t i = 0; i < chunk.bytes->size(); ++i) (*chunk.bytes)[i] = static_cast<std::uint8_t>(i * 7);
    const auto encoded = chunk.encoded();
    EXPECT_EQ(encoded, Wire::encode(chunk));
    EXPECT_EQ(Packet::decode(encoded), chunk);

    // Other spellings of the same packet, and broken ones: both decoders must agree.
    std::string text(asText(encoded));
    const auto base64 = Base64::encode(*chunk.bytes);
    std::string escaped;
    // JSON allows a slash to be written with a backslash before it. The text means the same but
    // can no longer be decoded as it stands.
    for (const char c : base64) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    const auto id = chunk.id->string();
    std::string reordered =
        R"({ "kind" : "chunk", "offset": 131072, "id": ")" + id + R"(", "bytes": ")" + escaped + R"(" })";
    std::string broken = text;
    broken[20] = '*';
    // Covers a bytes key nested in another object, repeated keys, an unknown kind, text one
    // character short, a stray quote, and data after or missing from the end. The loop below does
    // not state which are valid, only that the decoders give the same answer.
    const std::string variants[] = {
        reordered,
        R"({"extra":{"bytes":"x"},"kind":"chunk","bytes":")" + base64 + R"("})",
        R"({"bytes":")" + base64 + R"(","bytes":"AAAA","kind":"chunk"})",
        R"({"bytes":")" + base64 + R"(","bytes":"AAAA","kind":"chunk"})",
        R"({"bytes":")" + base64 + R"(","kind":"chunks"})",
        R"({"bytes":")" + base64.substr(1) + R"(","kind":"chunk"})",
        R"({"bytes":")" + base64 + R"("","kind":"chunk"})",
        R"({"bytes":")" + base64 + R"(","kind":"chunk"}x)",
        R"({"bytes":")" + base64 + R"(","kind":"chunk")",
        broken,
    };
    // A packet read with its bytes undecoded comes to the same, whether it keeps its payload or not.
    const auto deferred = [](const std::string& payload, bool kept) -> std::optional<Packet> {
        auto incoming = kept ? Packet::Incoming::read(Bytes(payload.begin(), payload.end()))
                             : Packet::Incoming::view(asBytes(payload));
        if (!incoming) return std::nullopt;
        const auto copy = *incoming; // a copy stands on its own
        incoming.reset();
        return copy.whole();
    };
    for (const auto& variant : variants) {
        EXPECT_EQ(Packet::decode(asBytes(variant)), Wire::decode<Packet>(asBytes(variant))) << variant.substr(0, 60);
        for (const bool kept : {true, false})
            EXPECT_EQ(deferred(variant, kept), Packet::decode(asBytes(variant))) << variant.substr(0, 60);
    }
    // Agreement alone would also hold if both decoders refused it, so this spelling is checked
    // against the real packet.
    EXPECT_EQ(Packet::decode(asBytes(reordered)), chunk);

    // For plain Base64 the length is known before any decoding, while the packet's own bytes field
    // stays empty until whole is called.
    const auto plain = Packet::Incoming::view(encoded);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->undecoded());
    EXPECT_FALSE(plain->packet().bytes);
    EXPECT_EQ(plain->length(), 131072u);
    EXPECT_FALSE(Packet::Incoming::view(asBytes(reordered))->undecoded()) << "escaped text is decoded at once";
    const auto shortened = Packet::Incoming::view(asBytes(R"({"bytes":")" + base64.substr(1) + R"(","kind":"chunk"})"));
    ASSERT_TRUE(shortened) << "the text is looked into only later";
    // 174,763 characters cannot be Base64, so there is neither a length nor a packet, although
    // reading the envelope succeeded.
    EXPECT_FALSE(shortened->length());
    EXPECT_FALSE(shortened->whole());
}

TEST(FilePacket, ChunksAreWrittenIntoTheirFrameAndReadIntoAReusedBuffer) {
    Bytes storage;
    // The first three lengths leave 2, 1 and 0 bytes over when divided by three, so each form of
    // Base64 padding occurs. The sizes only fall, so after the first round the buffer is always
    // large enough.
    for (const std::size_t length : {131072u, 131071u, 131070u, 1024u, 10u}) {
        SCOPED_TRACE(length);
        Packet chunk(Kind::chunk, Uuid::random());
        chunk.offset = 7;
        chunk.bytes = Bytes(length);
        // Adding the length shifts the pattern from one round to the next, so old bytes left in
        // the reused buffer would not pass for new ones.
        for (std::size_t i = 0; i < length; ++i) (*chunk.bytes)[i] = static_cast<std::uint8_t>(i * 13 + length);
        const auto frame = chunk.message(1.5);
        EXPECT_EQ(frame, (StreamMessage{StreamMessageKind::toviFile, 1.5, false, Wire::encode(chunk)}.serialized()));

        const ByteView payload = ByteView(frame).subspan(StreamMessage::headerLength);
        // Address and capacity must be noted before the move, which hands the buffer to the
        // decoder.
        const auto* before = storage.data();
        const bool reusable = storage.capacity() >= length;
        auto decoded = Packet::decode(payload, std::move(storage));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, chunk);
        // Reuse is only expected from 1,024 bytes up; the 10-byte packet just has to decode
        // correctly.
        if (reusable && length >= 1024) {
            EXPECT_EQ(decoded->bytes->data(), before) << "the buffer was reused";
        }
        // Takes the buffer back for the next round.
        storage = std::move(*decoded->bytes);
    }
    // A broken chunk decodes to nothing, with or without a buffer to reuse.
    Packet chunk(Kind::chunk, Uuid::random());
    chunk.bytes = Bytes(4096, 1);
    auto text = chunk.encoded();
    // 4,096 bytes become 5,464 Base64 characters, far more than the rest of the packet, so the
    // middle falls inside them and the star is no Base64 symbol.
    text[text.size() / 2] = '*';
    EXPECT_FALSE(Packet::decode(text, std::move(storage)));
    EXPECT_FALSE(Packet::decode(text));
}

TEST(ExclusiveRenameTest, NeverReplacesAndTheFallbackKeepsThatPromise) {
    TempFolder folder;
    for (const bool useFallback : {false, true}) {
        const auto move = useFallback ? ExclusiveRename::fallback : ExclusiveRename::move;
        // Gives each round its own names, since both work in the same folder.
        const auto tag = std::to_string(useFallback);
        writeFile(folder / ("file" + tag), "new");
        // The inner folder shows later that a directory moves with its contents.
        fs::create_directories(folder / ("dir" + tag) / "inside");
        // Onto free names: both kinds move.
        EXPECT_EQ(move(folder / ("file" + tag), folder / ("moved-file" + tag)), 0);
        EXPECT_EQ(move(folder / ("dir" + tag), folder / ("moved-dir" + tag)), 0);
        EXPECT_EQ(readFile(folder / ("moved-file" + tag)), "new");
        EXPECT_TRUE(fs::is_directory(folder / ("moved-dir" + tag) / "inside"));
        // Onto taken names: refused, the existing items untouched, the sources still there.
        writeFile(folder / ("file" + tag), "newer");
        // The first move took the source away, so it is made again for the refusals.
        fs::create_directories(folder / ("dir" + tag));
        fs::create_directories(folder / ("empty" + tag));
        EXPECT_EQ(move(folder / ("file" + tag), folder / ("moved-file" + tag)), EEXIST);
        EXPECT_EQ(move(folder / ("dir" + tag), folder / ("moved-dir" + tag)), EEXIST);
        // An ordinary POSIX rename would replace an empty directory without an error, so this is
        // the case where a plain rename would break the promise. The answer must be EEXIST here
        // too.
        EXPECT_EQ(move(folder / ("dir" + tag), folder / ("empty" + tag)), EEXIST);
        EXPECT_EQ(readFile(folder / ("moved-file" + tag)), "new");
        EXPECT_EQ(readFile(folder / ("file" + tag)), "newer");
        EXPECT_TRUE(fs::is_directory(folder / ("moved-dir" + tag) / "inside"));
    }
}

} // namespace
