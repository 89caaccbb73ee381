// Call frames: which lengths each type accepts.
#include <gtest/gtest.h>

#include "tovi/media/CallFrame.h"

using namespace tovi;

// Lengths include the type byte. Type 3 needs an even, non-empty payload of at most 16384 bytes,
// so 3 and 16385 pass while 4 and 16387 fail. Type 4 takes 1 to 256000 payload bytes. Types 5, 6
// and 7 tolerate extra bytes, the other known types must be one byte long, and 0, 11 and 255 are
// unknown.
TEST(CallFrame, LengthRulesPerType) {
    struct Case {
        std::uint8_t type;
        std::size_t length;
        bool accepted;
    };
    const Case cases[] = {
        {1, 1, true},       {1, 2, false},      {2, 1, true},       {2, 2, false},
        {3, 1, false},      {3, 2, false},      {3, 3, true},       {3, 4, false},
        {3, 16385, true},   {3, 16387, false},  {4, 1, false},      {4, 2, true},
        {4, 256001, true},  {4, 256002, false}, {5, 1, true},       {5, 9, true},
        {6, 1, true},       {6, 3, true},       {7, 1, true},       {7, 100, true},
        {8, 1, true},       {8, 2, false},      {9, 1, true},       {9, 2, false},
        {10, 1, true},      {10, 2, false},     {0, 1, false},      {11, 1, false},
        {255, 3, false},
    };
    for (const auto& c : cases) {
        Bytes frame(c.length, 0);
        // Needs a length of at least 1, which is why the empty frame is checked apart, after the
        // loop.
        frame[0] = c.type;
        const auto type = CallFrame::accepted(frame);
        EXPECT_EQ(type.has_value(), c.accepted) << "type " << int(c.type) << " length " << c.length;
        if (type) {
            EXPECT_EQ(static_cast<std::uint8_t>(*type), c.type);
        }
    }
    EXPECT_FALSE(CallFrame::accepted(Bytes{}));
}

TEST(CallFrame, MakePutsTheTypeBeforeThePayload) {
    EXPECT_EQ(CallFrame::make(CallFrameType::voice, Bytes{0x34, 0x12}), (Bytes{3, 0x34, 0x12}));
    // Without a payload the frame is the type byte alone.
    EXPECT_EQ(CallFrame::make(CallFrameType::recordingOff), Bytes{10});
}
