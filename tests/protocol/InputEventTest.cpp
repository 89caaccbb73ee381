/*
 * Pins the JSON form of input events in both directions: an event is an object with one key naming
 * its case, and the value under that key holds the case's fields, with an unlabelled one stored as
 * "_0". The tests go from exact forms, to what decoding tolerates or refuses, to values that have
 * no JSON form. Numbers must fit their field's type, while pointer positions pass through as
 * given, even outside 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/WireJson.h"
#include "tovi/session/InputEvent.h"

using namespace tovi;
using namespace tovi::testing;

namespace {

// The inner braces pick the Pointer alternative, the outer ones wrap it in the event.
InputEvent pointer(PointerAction action, double x, double y) {
    return {InputEvent::Pointer{action, x, y}};
}

} // namespace

TEST(InputEvent, EachCaseOnTheWire) {
    struct Case {
        InputEvent event;
        const char* wire;
    };
    // Besides ordinary values, the list holds the edges: empty text, a hidUsage of 65535 and
    // modifiers at the 64-bit maximum, which a reader going through a double would round. Shift
    // with command is 1179648, or 0x120000, two separate bits.
    const std::vector<Case> cases{
        {pointer(PointerAction::leftDown, 0.25, 0.5), R"({"pointer":{"_0":"leftDown","x":0.25,"y":0.5}})"},
        {{InputEvent::Scroll{0.5, 0.5, 0, -0.02}}, R"({"scroll":{"x":0.5,"y":0.5,"dx":0,"dy":-0.02}})"},
        {{InputEvent::Text{"Hello"}}, R"({"text":{"_0":"Hello"}})"},
        {{InputEvent::Text{""}}, R"({"text":{"_0":""}})"},
        {{InputEvent::ScrollGesture{ScrollPhase::momentumBegan, 0.5, 0.5}},
         R"({"scrollGesture":{"_0":"momentumBegan","x":0.5,"y":0.5}})"},
        {{InputEvent::Key{4, true, 0}}, R"({"key":{"hidUsage":4,"down":true,"modifiers":0}})"},
        {{InputEvent::Key{65535, false, std::numeric_limits<std::uint64_t>::max()}},
         R"({"key":{"hidUsage":65535,"down":false,"modifiers":18446744073709551615}})"},
        {{InputEvent::Key{225, true, KeyModifierBits::shift | KeyModifierBits::command}},
         R"({"key":{"hidUsage":225,"down":true,"modifiers":1179648}})"},
        {pointer(PointerAction::move, 1.5, -2), R"({"pointer":{"_0":"move","x":1.5,"y":-2}})"}, // never clamped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodedJson(c.event), json(c.wire)) << c.wire;
        EXPECT_EQ(decodeText<InputEvent>(c.wire), c.event) << c.wire;
    }
    for (const auto action : {"move", "leftDown", "leftUp", "rightDown", "rightUp"}) {
        const auto text = std::string(R"({"pointer":{"_0":")") + action + R"(","x":1,"y":0}})";
        EXPECT_TRUE(decodeText<InputEvent>(text)) << action; // integral numbers read as floats
    }
    for (const auto phase : {"began", "ended", "momentumBegan", "momentumEnded"}) {
        const auto text = std::string(R"({"scrollGesture":{"_0":")") + phase + R"(","x":0,"y":0}})";
        EXPECT_TRUE(decodeText<InputEvent>(text)) << phase;
    }
}

TEST(InputEvent, DecodingRules) {
    // Unknown keys are ignored both beside the case and among its fields, so a peer may add some
    // without breaking this decoder.
    EXPECT_EQ(decodeText<InputEvent>(R"({"pointer":{"_0":"move","x":0.5,"y":0.5,"z":1},"extra":1})"),
              pointer(PointerAction::move, 0.5, 0.5));
    // No key, an unknown key alone and two known cases all fail alike: unknown keys don't count
    // towards the one case expected.
    for (const char* keys :
         {"{}", R"({"extra":1})",
          R"({"pointer":{"_0":"move","x":0,"y":0},"key":{"hidUsage":4,"down":true,"modifiers":0}})"}) {
        std::string error;
        EXPECT_FALSE(decodeText<InputEvent>(keys, &error)) << keys;
        EXPECT_EQ(error, "Invalid number of keys found, expected one.") << keys;
    }
    // Decoding is strict about spelling, types and ranges: names are case-sensitive, 1 is no
    // boolean, and numbers outside the range are refused instead of wrapped. 70000 exceeds 65535,
    // and 18446744073709551616 is one above the 64-bit maximum.
    const std::vector<const char*> refused{
        R"({"pointer":{"_0":"move","x":0.5}})",
        R"({"pointer":{"_0":"LeftDown","x":0,"y":0}})",
        R"({"pointer":{"_0":"click","x":0,"y":0}})",
        R"({"pointer":{"_0":"move","x":"0","y":0}})",
        R"({"pointer":[]})",
        R"({"scroll":{"x":0,"y":0,"dx":0}})",
        R"({"text":{"_0":5}})",
        R"({"text":{}})",
        R"({"scrollGesture":{"_0":"Began","x":0,"y":0}})",
        R"({"key":{"hidUsage":70000,"down":true,"modifiers":0}})",
        R"({"key":{"hidUsage":-1,"down":true,"modifiers":0}})",
        R"({"key":{"hidUsage":4,"down":true,"modifiers":-1}})",
        R"({"key":{"hidUsage":4,"down":true,"modifiers":18446744073709551616}})",
        R"({"key":{"hidUsage":4,"down":1,"modifiers":0}})",
        R"({"key":{"hidUsage":4.5,"down":true,"modifiers":0}})",
        R"([{"text":{"_0":"a"}}])",
    };
    for (const auto text : refused) EXPECT_FALSE(decodeText<InputEvent>(text)) << text;
}

TEST(InputEvent, NonFiniteFloatsDoNotEncode) {
    // JSON has no NaN or infinity, so the whole event encodes to nothing, and a caller has to
    // expect empty bytes.
    EXPECT_TRUE(Wire::encode(pointer(PointerAction::move, std::nan(""), 0)).empty());
    EXPECT_TRUE(Wire::encode(InputEvent{InputEvent::Scroll{0, 0, 0, std::numeric_limits<double>::infinity()}}).empty());
    // Equality must look inside the case: each pair here differs in a single field.
    EXPECT_NE(pointer(PointerAction::move, 0, 0), pointer(PointerAction::leftDown, 0, 0));
    EXPECT_NE((InputEvent{InputEvent::Key{4, true, 0}}), (InputEvent{InputEvent::Key{4, false, 0}}));
}
