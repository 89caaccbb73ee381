/*
 * Pins how OrrelVersion turns loose text into numeric components, which spellings it refuses, and
 * how versions compare. Trailing zeros are dropped by both the parser and the constructor, so 2,
 * 2.0 and 2.0.0 must be equal and hash alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "tovi/session/OrrelVersion.h"

using namespace tovi;

TEST(OrrelVersion, Parses) {
    // Inner zeros stay and trailing ones go: 1.0.1 gives {1, 0, 1}, while 0.0 gives {}. The
    // description pads to two parts, so {3} prints as 3.0.
    struct Case {
        std::string in;
        std::vector<std::int64_t> components;
        const char* description;
    };
    const std::vector<Case> cases{
        {" v2.10.0 ", {2, 10}, "2.10"},
        {"V3", {3}, "3.0"},
        {"1.2.", {1, 2}, "1.2"},
        {"1.2..", {1, 2}, "1.2"},
        {"1.4.2 (87)", {1, 4, 2}, "1.4.2"},
        {"1.4.2-beta", {1, 4, 2}, "1.4.2"},
        {"\n\u00A01.2.3\u2028", {1, 2, 3}, "1.2.3"},
        {"0", {}, "0.0"},
        {"0.0", {}, "0.0"},
        {"v0", {}, "0.0"},
        {"007.08", {7, 8}, "7.8"},
        {"1.0.1", {1, 0, 1}, "1.0.1"},
        {"1.2.3.4.5.6.7.8", {1, 2, 3, 4, 5, 6, 7, 8}, "1.2.3.4.5.6.7.8"},
        {"999999999.1", {999999999, 1}, "999999999.1"},
        {"1.2.3.4.5.6.7.0", {1, 2, 3, 4, 5, 6, 7}, "1.2.3.4.5.6.7"},
    };
    for (const auto& c : cases) {
        const auto version = OrrelVersion::parse(c.in);
        ASSERT_TRUE(version) << c.in;
        EXPECT_EQ(version->components(), c.components) << c.in;
        EXPECT_EQ(version->description(), c.description) << c.in;
    }
}

TEST(OrrelVersion, RefusesUnusableText) {
    // Two entries sit one past the accepted limits: nine components against eight, and ten digits
    // in a component against nine.
    for (const std::string text : {"1..2", ".5", "v", "", "abc", "v 1.2", " ", "vv1", "-1", "1.2.3.4.5.6.7.8.9",
                                   "1234567890", "1.1234567890", "\u0661.2" /* Arabic-Indic digit */})
        EXPECT_FALSE(OrrelVersion::parse(text)) << text;
}

TEST(OrrelVersion, OrdersByComponentsWithMissingAsZero) {
    // Dereferences without a check, so pass it only texts that parse.
    const auto v = [](const char* text) { return *OrrelVersion::parse(text); };
    EXPECT_GT(v("1.10"), v("1.9"));
    EXPECT_GT(v("1.0.1"), v("1"));
    EXPECT_EQ(v("2"), v("2.0.0"));
    EXPECT_LE(v("2"), v("2.0.0"));
    EXPECT_GE(v("2"), v("2.0.0"));
    EXPECT_LT(OrrelVersion::zero(), v("0.0.1"));
    EXPECT_EQ(OrrelVersion::zero(), v("0.0"));
    EXPECT_EQ(OrrelVersion({1, 0, 0}).components(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(OrrelVersion({0, 0}), OrrelVersion::zero());
    // If equal versions hashed differently, the set could keep more than one element.
    const std::unordered_set<OrrelVersion> set{v("2"), v("2.0"), v("2.0.0")};
    EXPECT_EQ(set.size(), 1u);
}
