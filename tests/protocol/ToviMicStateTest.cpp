// The lent microphone: its packet format and the host's state record.
#include <gtest/gtest.h>

#include "tovi/media/ToviMicFormat.h"
#include "tovi/media/ToviMicState.h"

using namespace tovi;

TEST(ToviMicState, Decoding) {
    // The status alone is required; without a device name the field stays empty.
    EXPECT_EQ(Wire::decode<ToviMicState>(asBytes(R"({"status":1,"deviceName":"Virtual Input 2ch"})")),
              (ToviMicState{ToviMicState::active, "Virtual Input 2ch"}));
    EXPECT_EQ(Wire::decode<ToviMicState>(asBytes(R"({"status":0})")), (ToviMicState{ToviMicState::idle, {}}));
    EXPECT_EQ(Wire::decode<ToviMicState>(asBytes(R"({"status":7})"))->status, 7) << "unknown states decode unchanged";
    // The status must be a whole number from 0 to 255: 7 passes, while 256, -1, 1.5 and "1" do
    // not. A device name of the wrong type fails the record instead of being ignored.
    for (const char* text : {R"({"deviceName":"Virtual Input 2ch"})", R"({"status":256})", R"({"status":-1})",
                             R"({"status":"1"})", R"({"status":1.5})", R"({"status":1,"deviceName":3})", "[]"}) {
        EXPECT_FALSE(Wire::decode<ToviMicState>(asBytes(text))) << text;
    }
}

TEST(ToviMicState, EncodingOmitsAnAbsentDeviceName) {
    EXPECT_EQ(asText(Wire::encode(ToviMicState{ToviMicState::unavailable, {}})), R"({"status":2})");
    const auto both = Wire::encode(ToviMicState{ToviMicState::active, "Mic"});
    // Checked by decoding again, which leaves the order of the two keys open.
    EXPECT_EQ(Wire::decode<ToviMicState>(both), (ToviMicState{ToviMicState::active, "Mic"}));
}

TEST(ToviMicFormat, PacketBounds) {
    EXPECT_TRUE(ToviMicFormat::validPacket(Bytes(32768)));
    // 32770 is even, so it fails by its size alone; 32768 is the largest packet.
    EXPECT_FALSE(ToviMicFormat::validPacket(Bytes(32770)));
    // Samples are 16 bits wide, so an odd length would cut one in half.
    EXPECT_FALSE(ToviMicFormat::validPacket(Bytes(3)));
    EXPECT_TRUE(ToviMicFormat::validPacket(Bytes(2)));
    // The request to switch the microphone on or off is a single byte.
    EXPECT_EQ(ToviMicFormat::request(true), Bytes{1});
    EXPECT_EQ(ToviMicFormat::request(false), Bytes{0});
}
