/*
 * Checks how three input records are built, clamped, rounded and carried as JSON. Each record is
 * written with encodedJson and read back with decodeText, which yields an empty result when the
 * text doesn't fit the record. The refused inputs mostly have a wrong JSON type, a missing field
 * or an unknown action. The pencil and pointer tests also cover non-finite numbers, which the
 * records can hold but which must not reach the wire or count as a position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/WireJson.h"
#include "tovi/session/MacPointer.h"
#include "tovi/session/ToviPencilEvent.h"
#include "tovi/session/TrackpadGesture.h"

using namespace tovi;
using namespace tovi::testing;

TEST(TrackpadGesture, NamesAndWire) {
    EXPECT_EQ(TrackpadGesture::names,
              (std::array<std::string_view, 6>{"swipeUp", "swipeDown", "swipeLeft", "swipeRight", "pinch", "spread"}));
    EXPECT_EQ(TrackpadGesture::generation, 1);
    EXPECT_EQ(encodedJson(TrackpadGesture{"swipeLeft", 3}), json(R"({"gesture":"swipeLeft","fingers":3})"));
    EXPECT_EQ(encodedJson(TrackpadGesture{"pinch", std::nullopt}), json(R"({"gesture":"pinch"})"));
    // A gesture outside the names list still decodes, so that list is no filter and the receiver
    // has to cope with unknown names.
    EXPECT_EQ(decodeText<TrackpadGesture>(R"({"gesture":"twirl"})"), (TrackpadGesture{"twirl", std::nullopt}));
    // The gesture is required and must be a string; fingers may be missing, but if present it must
    // be a whole number, so 3.5 and "3" both fail.
    for (const char* bad :
         {"{}", R"({"gesture":1})", R"({"gesture":"pinch","fingers":"3"})", R"({"gesture":"pinch","fingers":3.5})"})
        EXPECT_FALSE(decodeText<TrackpadGesture>(bad)) << bad;
}

TEST(ToviPencilEvent, ClampsOnBuildingNotOnDecoding) {
    // The constructor limits x, y and pressure to 0...1 and each tilt to -1...1: -0.2 becomes 0,
    // 1.7 and 2 become 1, and -3 becomes -1.
    const ToviPencilEvent built(PointerAction::leftDown, -0.2, 1.7, 2, -3, 0.5);
    EXPECT_EQ(built.x, 0);
    EXPECT_EQ(built.y, 1);
    EXPECT_EQ(built.pressure, 1);
    EXPECT_EQ(built.tiltX, -1);
    EXPECT_EQ(built.tiltY, 0.5);
    EXPECT_EQ(built.action, PointerAction::leftDown);

    // Decoding keeps the out-of-range pressure 5 and ignores the extra azimuth key. A reader that
    // needs the limits calls clamped(), which leaves the decoded record unchanged.
    const auto decoded = decodeText<ToviPencilEvent>(
        R"({"action":"move","x":0.4,"y":0.6,"pressure":5,"tiltX":0.2,"tiltY":-0.1,"azimuth":1})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pressure, 5);
    EXPECT_EQ(decoded->clamped().pressure, 1);
    EXPECT_EQ(decoded->clamped().x, 0.4);

    const ToviPencilEvent sample(PointerAction::leftDown, 0.4, 0.6, 0.35, 0.2, -0.1);
    EXPECT_EQ(encodedJson(sample),
              json(R"({"action":"leftDown","x":0.4,"y":0.6,"pressure":0.35,"tiltX":0.2,"tiltY":-0.1})"));

    // NaN passes through the constructor's clamping. JSON has no NaN, so encode signals failure
    // with an empty result.
    const ToviPencilEvent withNaN(PointerAction::move, std::nan(""), 0, 0, 0, 0);
    EXPECT_TRUE(std::isnan(withNaN.x));
    EXPECT_TRUE(Wire::encode(withNaN).empty());

    for (const char* bad : {R"({"action":"move","x":0,"y":0,"pressure":0,"tiltX":0})",
                            R"({"action":"hover","x":0,"y":0,"pressure":0,"tiltX":0,"tiltY":0})",
                            R"({"action":"move","x":true,"y":0,"pressure":0,"tiltX":0,"tiltY":0})"})
        EXPECT_FALSE(decodeText<ToviPencilEvent>(bad)) << bad;
}

TEST(MacPointer, PositionNeedsInsideAndFiniteCoordinates) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        MacPointer pointer;
        bool hasPosition;
    };
    // A missing inside flag counts like false, and a single missing or non-finite coordinate
    // removes the whole position.
    const std::vector<Case> cases{
        {{0.5, 0.25, true, 42}, true},
        {{0.5, 0.25, std::nullopt, std::nullopt}, false},
        {{0.5, 0.25, false, std::nullopt}, false},
        {{0.5, std::nullopt, true, std::nullopt}, false},
        {{infinity, 0.25, true, std::nullopt}, false},
        {{0.5, std::nan(""), true, std::nullopt}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].pointer.position().has_value(), cases[i].hasPosition) << i;
    EXPECT_EQ(cases[0].pointer.position(), (std::pair{0.5, 0.25}));

    EXPECT_EQ(decodeText<MacPointer>("{}"), (MacPointer{}));
    EXPECT_EQ(decodeText<MacPointer>(R"({"x":0.5123,"y":0.25,"inside":true,"seen":42})"),
              (MacPointer{0.5123, 0.25, true, 42}));
    // Empty fields are left out rather than written as null.
    EXPECT_EQ(encodedJson(MacPointer{0.5, std::nullopt, std::nullopt, 3}), json(R"({"x":0.5,"seen":3})"));
    EXPECT_FALSE(decodeText<MacPointer>(R"({"inside":1})"));
    EXPECT_FALSE(decodeText<MacPointer>(R"({"seen":"3"})"));
}

TEST(MacPointer, RoundsToFourPlacesHalvesAwayFromZero) {
    // 0.123456 is 1234.56 ten-thousandths and goes to 1235; 0.00005 is half of one and moves away
    // from zero on either side.
    EXPECT_DOUBLE_EQ(MacPointer::rounded(0.123456), 0.1235);
    EXPECT_DOUBLE_EQ(MacPointer::rounded(0.00005), 0.0001);
    EXPECT_DOUBLE_EQ(MacPointer::rounded(-0.00005), -0.0001);
    EXPECT_DOUBLE_EQ(MacPointer::rounded(0.99996), 1.0);
    EXPECT_EQ(MacPointer::rounded(0.25), 0.25);
}
