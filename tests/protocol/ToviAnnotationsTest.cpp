/*
 * Checks ink marks drawn over a shared picture, the packets that carry them and the state they
 * build up. A packet is a draw, erase, clear or snapshot, and names its session. apply changes the
 * state for the first three and returns whether the packet was accepted, while a snapshot can only
 * start a new state through fromSnapshot. Both paths enforce isValid on marks and the limit of 64;
 * decoding checks just the JSON form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tovi/annotation/ToviAnnotations.h"

using namespace tovi;
using Tool = ToviInkMark::Tool;
using Ink = ToviInkMark::Ink;
using Packet = ToviAnnotationPacket;

namespace {

// The two sessions differ in their last digit only, so a comparison of part of the UUID would fail
// the tests.
const Uuid session = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const Uuid otherSession = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964F0");

ToviInkMark mark(Tool tool, std::vector<ToviInkPoint> points, std::string text = {}) {
    // Every call makes a new id. The state recognises marks by id, so two calls never stand for
    // the same mark.
    return ToviInkMark{Uuid::random(), tool, Ink::red, std::move(points), std::move(text)};
}

ToviInkMark pen() { return mark(Tool::pen, {{0.1, 0.2}, {0.3, 0.4}}); }

std::optional<Packet> decode(std::string_view json) { return Wire::decode<Packet>(asBytes(json)); }

} // namespace

TEST(ToviInkMark, Validity) {
    std::string longest;
    // The character takes three bytes in UTF-8: 170 × 3 = 510. Adding "ab" reaches 512, and one
    // more such character reaches 513. The limit therefore counts bytes, not characters.
    for (int i = 0; i < 170; ++i) longest += "字"; // 510 bytes
    struct Case {
        const char* what;
        ToviInkMark mark;
        bool valid;
    };
    // A text mark has exactly one point and non-empty, well-formed text without control or format
    // characters. The other tools tested refuse any text; a pen takes 1 to 256 points, and a
    // rectangle of three is refused. Coordinates run from 0 to 1 with both ends included, and NaN
    // is outside.
    const std::vector<Case> cases{
        {"text with two letters", mark(Tool::text, {{0.5, 0.5}}, "hi"), true},
        {"text at two points", mark(Tool::text, {{0.5, 0.5}, {0.6, 0.6}}, "hi"), false},
        {"empty text", mark(Tool::text, {{0.5, 0.5}}), false},
        {"text with a line break", mark(Tool::text, {{0.5, 0.5}}, "a\nb"), false},
        {"text with a zero-width joiner", mark(Tool::text, {{0.5, 0.5}}, "a\u200Db"), false},
        {"text with a delete control", mark(Tool::text, {{0.5, 0.5}}, "a\x7F"), false},
        {"text of broken UTF-8", mark(Tool::text, {{0.5, 0.5}}, "a\xC3"), false},
        {"text of 512 bytes", mark(Tool::text, {{0.5, 0.5}}, longest + "ab"), true},
        {"text of 513 bytes", mark(Tool::text, {{0.5, 0.5}}, longest + "字"), false},
        {"pen with 256 points", mark(Tool::pen, std::vector<ToviInkPoint>(256, {0.5, 0.5})), true},
        {"pen with 257 points", mark(Tool::pen, std::vector<ToviInkPoint>(257, {0.5, 0.5})), false},
        {"pen without points", mark(Tool::pen, {}), false},
        {"pen with text", mark(Tool::pen, {{0.5, 0.5}}, "x"), false},
        {"highlighter with text", mark(Tool::highlighter, {{0.5, 0.5}}, "x"), false},
        {"rectangle of two points", mark(Tool::rectangle, {{0, 0}, {1, 1}}), true},
        {"rectangle of three points", mark(Tool::rectangle, {{0, 0}, {1, 1}, {0.5, 0.5}}), false},
        {"arrow of one point", mark(Tool::arrow, {{0.2, 0.2}}), true},
        {"arrow with text", mark(Tool::arrow, {{0.2, 0.2}}, "x"), false},
        {"point at the corner (1, 0)", mark(Tool::pen, {{1.0, 0.0}}), true},
        {"point right of the picture", mark(Tool::pen, {{1.0001, 0.5}}), false},
        {"point left of the picture", mark(Tool::pen, {{-0.0001, 0.5}}), false},
        {"point below the picture", mark(Tool::pen, {{0.5, 1.5}}), false},
        {"point not a number", mark(Tool::pen, {{std::nan(""), 0.5}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mark.isValid(), c.valid) << c.what;
}

TEST(ToviAnnotationPacket, JsonForm) {
    // The id is given in lower case, but the expected JSON has it in upper case: parsing accepts
    // both and writing uses one form.
    const ToviInkMark drawn{*Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), Tool::arrow, Ink::white,
                            {{0.25, 0.5}, {1, 0}}, ""};
    const Packet packet{Packet::Draw{session, drawn}};
    // Parsed values are compared, so white space in the expected text doesn't matter. The packet's
    // kind is the single top-level key, its values are named _0 and _1 by position, and a point is
    // an array of two numbers.
    const auto json = Json::parse(Wire::encode(packet));
    EXPECT_EQ(json, Json::parse(R"({"draw":{"_0":"6F9619FF-8B86-D011-B42D-00C04FC964FF","_1":{
        "id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","tool":"arrow","ink":"white",
        "points":[[0.25,0.5],[1.0,0.0]],"text":""}}})"));
    EXPECT_EQ(Wire::decode<Packet>(Wire::encode(packet)), packet);

    for (const Packet& each : {Packet{Packet::Snapshot{session, {drawn, pen()}}},
                               Packet{Packet::Erase{session, drawn.id}}, Packet{Packet::Clear{session}}})
        EXPECT_EQ(Wire::decode<Packet>(Wire::encode(each)), each);
    EXPECT_EQ(Json::parse(Wire::encode(Packet{Packet::Clear{session}})),
              Json::parse(R"({"clear":{"_0":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})"));

    const std::string id = R"("6F9619FF-8B86-D011-B42D-00C04FC964FF")";
    // The body starts with a comma because it continues the mark's object after its id. The
    // session's UUID serves as the mark's id too, since only the form is under test.
    const auto withMark = [&](std::string_view body) {
        return R"({"draw":{"_0":)" + id + R"(,"_1":{"id":)" + id + std::string(body) + "}}}";
    };
    struct Case {
        const char* what;
        std::string json;
        bool decodes;
    };
    // Decoding is strict: text must be there even when empty, a point needs exactly two numbers,
    // and the top level needs exactly one known case. An unknown tool or ink refuses the whole
    // packet instead of falling back to a default.
    const std::vector<Case> cases{
        {"a valid draw", withMark(R"(,"tool":"pen","ink":"blue","points":[[0,1]],"text":"")"), true},
        {"unknown tool", withMark(R"(,"tool":"brush","ink":"blue","points":[[0,1]],"text":"")"), false},
        {"unknown ink", withMark(R"(,"tool":"pen","ink":"black","points":[[0,1]],"text":"")"), false},
        {"text missing", withMark(R"(,"tool":"pen","ink":"blue","points":[[0,1]])"), false},
        {"point of three numbers", withMark(R"(,"tool":"pen","ink":"blue","points":[[0,1,2]],"text":"")"), false},
        {"point as an object", withMark(R"(,"tool":"pen","ink":"blue","points":[{"x":0,"y":1}],"text":"")"), false},
        {"two cases at the top",
         R"({"clear":{"_0":)" + id + R"(},"erase":{"_0":)" + id + R"(,"_1":)" + id + "}}", false},
        {"no case at the top", "{}", false},
        {"erase without its mark", R"({"erase":{"_0":)" + id + "}}", false},
        {"session not a UUID", R"({"clear":{"_0":"session"}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.json).has_value(), c.decodes) << c.what;
}

TEST(ToviAnnotations, Apply) {
    ToviAnnotations state{session, {}};
    std::vector<ToviInkMark> drawn;
    // Fills the state to its limit with separate ids; a repeated id would replace a mark and the
    // count would stay lower.
    for (std::size_t i = 0; i < ToviAnnotations::markLimit; ++i) {
        drawn.push_back(pen());
        ASSERT_TRUE(state.apply(Packet{Packet::Draw{session, drawn.back()}}));
    }
    // A valid mark with a new id is refused once the state is full, and no older mark makes room
    // for it.
    EXPECT_FALSE(state.apply(Packet{Packet::Draw{session, pen()}}));
    EXPECT_EQ(state.marks.size(), 64u);

    // Redrawing replaces in place, also at the limit.
    auto grown = drawn[9];
    // The copy keeps the id of the tenth mark, so drawing it replaces index 9 without moving index
    // 10 or using another place.
    grown.points.push_back({0.9, 0.9});
    EXPECT_TRUE(state.apply(Packet{Packet::Draw{session, grown}}));
    EXPECT_EQ(state.marks[9], grown);
    EXPECT_EQ(state.marks[10], drawn[10]);
    EXPECT_EQ(state.marks.size(), 64u);

    auto invalid = drawn[3];
    // Text makes a pen mark invalid. Validity is checked before the replacement, so the mark
    // already stored under this id survives.
    invalid.text = "x";
    EXPECT_FALSE(state.apply(Packet{Packet::Draw{session, invalid}}));
    EXPECT_EQ(state.marks[3], drawn[3]);

    // Nothing of another session, and never a snapshot, changes the state.
    const auto before = state;
    // The ids used here exist in the state, so the foreign session is the only possible reason for
    // refusal.
    EXPECT_FALSE(state.apply(Packet{Packet::Draw{otherSession, grown}}));
    EXPECT_FALSE(state.apply(Packet{Packet::Erase{otherSession, drawn[0].id}}));
    EXPECT_FALSE(state.apply(Packet{Packet::Clear{otherSession}}));
    // This one carries the right session and is still refused. Had it been applied, its empty list
    // would have wiped the drawing.
    EXPECT_FALSE(state.apply(Packet{Packet::Snapshot{session, {}}}));
    EXPECT_EQ(state, before);

    // Erasing an id that isn't there reports false.
    EXPECT_FALSE(state.apply(Packet{Packet::Erase{session, Uuid::random()}}));
    EXPECT_TRUE(state.apply(Packet{Packet::Erase{session, drawn[0].id}}));
    EXPECT_EQ(state.marks.size(), 63u);
    // Erasing closes the gap and keeps the order, so the second mark is now the first.
    EXPECT_EQ(state.marks.front(), drawn[1]);
    EXPECT_TRUE(state.apply(Packet{Packet::Draw{session, pen()}})); // room again

    EXPECT_TRUE(state.apply(Packet{Packet::Clear{session}}));
    EXPECT_TRUE(state.marks.empty());
    // Clearing an empty state still returns true, unlike erasing an unknown mark: the result means
    // accepted, not changed.
    EXPECT_TRUE(state.apply(Packet{Packet::Clear{session}}));
}

TEST(ToviAnnotations, Snapshots) {
    // The vector holds three copies of one mark, id included. The snapshot keeps all three, so
    // fromSnapshot neither refuses nor merges repeated ids.
    std::vector<ToviInkMark> marks(3, pen());
    const auto taken = ToviAnnotations::fromSnapshot({otherSession, marks});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->session, otherSession);
    EXPECT_EQ(taken->marks, marks);

    // One mark without points refuses the whole snapshot; the valid ones are not kept on their
    // own.
    marks[1].points.clear();
    EXPECT_FALSE(ToviAnnotations::fromSnapshot({session, marks}));
    // The limit is the one apply keeps: 65 marks are refused and 64 accepted.
    EXPECT_FALSE(ToviAnnotations::fromSnapshot({session, std::vector<ToviInkMark>(65, pen())}));
    EXPECT_TRUE(ToviAnnotations::fromSnapshot({session, std::vector<ToviInkMark>(64, pen())}));
}

TEST(ToviInkMark, CaseOrder) {
    // Pins the positions in both lists, so reordering them fails here even when the wire names
    // stay the same.
    EXPECT_EQ(Wire::wireName(ToviInkMark::allInks.front()), "red");
    EXPECT_EQ(Wire::wireName(ToviInkMark::allInks.back()), "white");
    EXPECT_EQ(Wire::wireName(ToviInkMark::allTools[2]), "rectangle");
    EXPECT_EQ(Wire::wireName(ToviInkMark::allTools.back()), "text");
}
