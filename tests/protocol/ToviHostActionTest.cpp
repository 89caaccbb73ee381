/*
 * Checks the JSON form of host action requests and responses by passing literal texts through Wire
 * in both directions. Requests are encoded, compared as exact text and decoded back to an equal
 * value, so key order and omitted keys count. Responses are only decoded here, from a minimal
 * record, a full one and several malformed ones. A record that does not fit gives an empty result.
 */
#include <gtest/gtest.h>

#include "tovi/settings/ToviHostAction.h"

using namespace tovi;

TEST(ToviHostActionRequest, EncodesEnabledOnlyWhenPresent) {
    const std::vector<std::pair<ToviHostActionRequest, const char*>> cases{
        {{std::string(ToviHostActionRequest::lockScreen), std::nullopt}, R"({"action":"lockScreen"})"},
        {{std::string(ToviHostActionRequest::setKeepAwake), true}, R"({"action":"setKeepAwake","enabled":true})"},
        {{std::string(ToviHostActionRequest::setAutoCleanVirtualScreens), false},
         R"({"action":"setAutoCleanVirtualScreens","enabled":false})"},
        {{"dimKeyboard", std::nullopt}, R"({"action":"dimKeyboard"})"}, // unknown names travel unchanged
    };
    for (const auto& [request, json] : cases) {
        EXPECT_EQ(asText(Wire::encode(request)), json);
        // Decoding the expected text rather than the encoder's output ties both directions to the
        // same literal.
        EXPECT_EQ(Wire::decode<ToviHostActionRequest>(asBytes(json)), request) << json;
    }
    // An absent flag and a false one are different requests, so equality must not treat nullopt as
    // false.
    EXPECT_NE((ToviHostActionRequest{"lockScreen", std::nullopt}), (ToviHostActionRequest{"lockScreen", false}));
    // The action is required and must be a string; a missing or numeric one fails the whole
    // record.
    EXPECT_FALSE(Wire::decode<ToviHostActionRequest>(asBytes(R"({"enabled":true})")));
    EXPECT_FALSE(Wire::decode<ToviHostActionRequest>(asBytes(R"({"action":7})")));
}

TEST(ToviHostActionResponse, DecodesStatesAndUnknownActions) {
    const auto status = Wire::decode<ToviHostActionResponse>(asBytes(R"({"action":"status","ok":true})"));
    // The three optional fields stay empty when their keys are absent, not "" or false.
    EXPECT_EQ(status, (ToviHostActionResponse{"status", true, std::nullopt, std::nullopt, std::nullopt}));

    const auto failed = Wire::decode<ToviHostActionResponse>(asBytes(
        R"({"action":"flashScreen","ok":false,"message":"Not supported","keepAwake":true,"autoCleanVirtualScreens":false})"));
    EXPECT_EQ(failed, (ToviHostActionResponse{"flashScreen", false, "Not supported", true, false}));

    // Both action and ok are required, and "yes" is not converted to a bool.
    EXPECT_FALSE(Wire::decode<ToviHostActionResponse>(asBytes(R"({"action":"status"})")));
    EXPECT_FALSE(Wire::decode<ToviHostActionResponse>(asBytes(R"({"ok":true})")));
    EXPECT_FALSE(Wire::decode<ToviHostActionResponse>(asBytes(R"({"action":"status","ok":"yes"})")));
}
