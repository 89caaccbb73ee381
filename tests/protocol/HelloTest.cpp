/*
 * Checks the greeting a device sends and the name it gives itself. The Hello tests go through the
 * JSON encoding in both directions, including the cached payload for this computer. The DeviceName
 * tests feed fixed text to the parsing and combining steps, then check the real computer's name
 * only for its shape, since its value differs between machines.
 */
#include <gtest/gtest.h>

#include "support/WireJson.h"
#include "tovi/session/DeviceName.h"
#include "tovi/session/Hello.h"
#include "tovi/session/OrrelProtocol.h"

using namespace tovi;
using namespace tovi::testing;

TEST(Hello, OmitsAbsentFields) {
    // An absent build leaves its key out altogether and isn't written as null, so a wholly empty
    // greeting becomes {}.
    EXPECT_EQ(encodedJson(Hello{"1.4", std::nullopt, OrrelProtocol::current, "desk"}),
              json(R"({"appVersion":"1.4","protocol":1,"device":"desk"})"));
    EXPECT_EQ(encodedJson(Hello{}), json("{}"));
    EXPECT_EQ(decodeText<Hello>(R"({"appVersion":"1.4","build":"87","protocol":1,"device":"desk"})"),
              (Hello{"1.4", "87", 1, "desk"}));
    // A number given as a string isn't converted; the whole greeting fails to decode.
    EXPECT_FALSE(decodeText<Hello>(R"({"protocol":"1"})"));
}

TEST(Hello, ThisDeviceSpeaksTheCurrentProtocol) {
    const auto hello = Hello::forThisDevice();
    EXPECT_EQ(hello.protocol, 1);
    EXPECT_TRUE(hello.appVersion && !hello.appVersion->empty());
    EXPECT_EQ(hello.device, DeviceName::thisComputer());
    // Encoded once and reused; it reads back as the same greeting.
    EXPECT_EQ(&Hello::payload(), &Hello::payload());
    EXPECT_EQ(Wire::decode<Hello>(Hello::payload()), hello);
}

TEST(DeviceName, ThePrettyNameElseTheNodeNameThenTheMachine) {
    // The key may stand on any line here, and surrounding quotes are removed. An empty quoted
    // value counts as no name, which lets the caller fall back.
    EXPECT_EQ(DeviceName::prettyHostName("PRETTY_HOSTNAME=\"Ann\u2019s Laptop\"\nCHASSIS=laptop\n"), "Ann\u2019s Laptop");
    EXPECT_EQ(DeviceName::prettyHostName("CHASSIS=laptop\nPRETTY_HOSTNAME=Desk\n"), "Desk");
    EXPECT_EQ(DeviceName::prettyHostName("PRETTY_HOSTNAME=\"\"\n"), std::nullopt);
    EXPECT_EQ(DeviceName::prettyHostName("CHASSIS=laptop\n"), std::nullopt);
    EXPECT_EQ(DeviceName::from(std::string("studio"), "aarch64"), "studio (aarch64)");
    EXPECT_EQ(DeviceName::from(std::string("studio"), ""), "studio");
    EXPECT_EQ(DeviceName::from(std::nullopt, "x86_64"), "computer (x86_64)");
    // This computer's: the machine closes it, as the statistics reporter names it.
    const auto& name = DeviceName::thisComputer();
    EXPECT_FALSE(name.empty());
    // The suffix is added only when the machine is known, as in the "studio" case above, so the
    // check is skipped when it is empty.
    if (!DeviceName::machine().empty()) {
        EXPECT_TRUE(name.ends_with(" (" + DeviceName::machine() + ")")) << name;
    }
}
