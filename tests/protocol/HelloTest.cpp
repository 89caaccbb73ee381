#include <gtest/gtest.h>

#include "support/WireJson.h"
#include "tovi/session/Hello.h"
#include "tovi/session/OrrelProtocol.h"

using namespace tovi;
using namespace tovi::testing;

TEST(Hello, OmitsAbsentFields) {
    EXPECT_EQ(encodedJson(Hello{"1.4", std::nullopt, OrrelProtocol::current, "desk"}),
              json(R"({"appVersion":"1.4","protocol":1,"device":"desk"})"));
    EXPECT_EQ(encodedJson(Hello{}), json("{}"));
    EXPECT_EQ(decodeText<Hello>(R"({"appVersion":"1.4","build":"87","protocol":1,"device":"desk"})"),
              (Hello{"1.4", "87", 1, "desk"}));
    EXPECT_FALSE(decodeText<Hello>(R"({"protocol":"1"})"));
}

TEST(Hello, ThisDeviceSpeaksTheCurrentProtocol) {
    const auto hello = Hello::forThisDevice();
    EXPECT_EQ(hello.protocol, 1);
    EXPECT_TRUE(hello.appVersion && !hello.appVersion->empty());
    EXPECT_EQ(hello.device, Hello::deviceName());
    // Encoded once and reused; it reads back as the same greeting.
    EXPECT_EQ(&Hello::payload(), &Hello::payload());
    EXPECT_EQ(Wire::decode<Hello>(Hello::payload()), hello);
}
