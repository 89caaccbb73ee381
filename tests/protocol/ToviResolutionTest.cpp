/*
 * Checks how a display mode is picked for a wanted pixel size, and how the mode list and the
 * requests about it travel as JSON. Small builders keep each picking case to one table row, and
 * the picked mode is reduced to its id so that a row can expect either an id or nothing. The
 * decoding tests assert that a result exists before looking inside it, since refused text gives an
 * empty optional.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tovi/settings/ToviResolution.h"

using namespace tovi;

namespace {

// Takes the pixel size before the plain size, while the record stores them the other way round, so
// the return line swaps the pairs. mode(1, 1920, 1080, 960, 540) therefore has a density of 1920 /
// 960 = 2.
ToviResolution mode(std::int32_t id, std::int64_t pixelWidth, std::int64_t pixelHeight, std::int64_t width,
                    std::int64_t height, double hz = 60) {
    return {id, width, height, pixelWidth, pixelHeight, hz};
}

// The default current of -1 matches no mode id used in the cases, so it stands for having no
// current mode.
ToviResolutionOptions options(std::vector<ToviResolution> choices, std::int32_t current = -1) {
    return {2, current, std::nullopt, std::move(choices), std::nullopt};
}

std::optional<std::int32_t> closestId(const ToviResolutionOptions& offered, double width, double height,
                                      double scale) {
    const auto best = offered.closest({width, height}, scale);
    return best ? std::optional(best->id) : std::nullopt;
}

} // namespace

TEST(ToviResolutionOptions, ClosestPrefersFitThenDensityThenCurrentThenRefresh) {
    // Both modes have the same pixels, so their fit is even and density decides: 1920 / 960 = 2
    // against 1920 / 1920 = 1.
    const auto retinaOrNot = options({mode(1, 1920, 1080, 960, 540), mode(2, 1920, 1080, 1920, 1080)});
    const auto noCurrent = -1;
    struct Case {
        const char* what;
        ToviResolutionOptions offered;
        double width, height, scale;
        std::optional<std::int32_t> expected;
    };
    // Fit is measured in pixels and includes the shape. For 2000x1000, the 2400x833 mode is off by
    // a factor of 1.2 on each side and the 2500x1250 mode by 1.25, yet the second wins because it
    // keeps the 2:1 shape. The rows with zero sizes pin down undefined comparisons: such a result
    // neither replaces the best so far nor is replaced, so list order decides, even against an
    // exact fit or a higher refresh rate.
    const std::vector<Case> cases{
        {"density 2 matches scale 2", retinaOrNot, 1920, 1080, 2, 1},
        {"density 1 matches scale 1", retinaOrNot, 1920, 1080, 1, 2},
        {"a scale below 1 counts as 1", retinaOrNot, 1920, 1080, 0.5, 2},
        {"a scale that is not a number counts as 1", retinaOrNot, 1920, 1080, std::nan(""), 2},
        {"the second is current", options({mode(1, 1920, 1080, 960, 540), mode(2, 1920, 1080, 960, 540)}, 2),
         1920, 1080, 2, 2},
        {"the first is current", options({mode(1, 1920, 1080, 960, 540), mode(2, 1920, 1080, 960, 540)}, 1),
         1920, 1080, 2, 1},
        {"higher refresh when neither is current",
         options({mode(1, 1920, 1080, 960, 540, 60), mode(2, 1920, 1080, 960, 540, 120)}, noCurrent), 1920, 1080,
         2, 2},
        {"current beats a higher refresh",
         options({mode(1, 1920, 1080, 960, 540, 60), mode(2, 1920, 1080, 960, 540, 120)}, 1), 1920, 1080, 2, 1},
        {"all even: the earlier", options({mode(1, 1920, 1080, 960, 540), mode(2, 1920, 1080, 960, 540)}), 1920,
         1080, 2, 1},
        {"exact fit listed second", options({mode(1, 2560, 1440, 1280, 720), mode(2, 2560, 1600, 1280, 800)}), 2560,
         1600, 2, 2},
        {"fit beats density",
         options({mode(1, 2560, 1600, 2560, 1600), mode(2, 1920, 1080, 960, 540)}), 2560, 1600, 2, 1},
        {"shape counts: the wider mode of the same skew loses",
         options({mode(1, 2400, 833, 1200, 416), mode(2, 2500, 1250, 1250, 625)}), 2000, 1000, 2, 2},
        {"zero pixel width: infinite fit loses to a finite one",
         options({mode(1, 0, 1080, 0, 540), mode(2, 1280, 800, 640, 400)}), 2560, 1600, 2, 2},
        {"undefined fit of a first 0x0 mode keeps it",
         options({mode(1, 0, 0, 0, 0), mode(2, 2560, 1600, 1280, 800)}), 2560, 1600, 2, 1},
        {"undefined fit of a later 0x0 mode keeps the best",
         options({mode(1, 2560, 1600, 1280, 800), mode(2, 0, 0, 0, 0)}), 2560, 1600, 2, 1},
        {"undefined density keeps the best",
         options({mode(1, 0, 1080, 0, 540, 30), mode(2, 0, 1080, 960, 540, 120)}), 1920, 1080, 2, 1},
        {"zero width", retinaOrNot, 0, 1080, 2, std::nullopt},
        {"negative height", retinaOrNot, 1920, -1, 2, std::nullopt},
        {"width not a number", retinaOrNot, std::nan(""), 1080, 2, std::nullopt},
        {"no choices", options({}), 1920, 1080, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closestId(c.offered, c.width, c.height, c.scale), c.expected) << c.what;
    }
}

TEST(ToviResolutionOptions, DecodesTheHostsAnswer) {
    // The display is the largest unsigned 32-bit value, and a negative current mode id is
    // accepted. The original mode is left out, which must read as absent and not as zero.
    const auto answer = Wire::decode<ToviResolutionOptions>(asBytes(
        R"({"display":4294967295,"current":-3,"choices":[{"id":7,"width":1512,"height":982,
            "pixelWidth":3024,"pixelHeight":1964,"hz":120}]})"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->display, 4294967295u);
    EXPECT_FALSE(answer->original);
    ASSERT_EQ(answer->choices.size(), 1u);
    EXPECT_EQ(answer->choices[0], (ToviResolution{7, 1512, 982, 3024, 1964, 120}));

    // The list of choices is required, and so is the refresh rate of each choice in the next
    // check.
    EXPECT_FALSE(Wire::decode<ToviResolutionOptions>(asBytes(R"({"display":1,"current":0})")));
    EXPECT_FALSE(Wire::decode<ToviResolutionOptions>(
        asBytes(R"({"display":1,"current":0,"choices":[{"id":7,"width":1,"height":1,"pixelWidth":1,"pixelHeight":1}]})")));
    // 2147483648 is one more than a signed 32-bit id can hold, so it must be refused and not wrap
    // to a negative id.
    EXPECT_FALSE(Wire::decode<ToviResolutionOptions>(asBytes(R"({"display":1,"current":2147483648,"choices":[]})")));
}

TEST(ToviResolutionRequest, TravelsAsOneKeyCases) {
    EXPECT_EQ(asText(Wire::encode(ToviResolutionRequest::list(2))), R"({"list":{"display":2}})");
    // Compared as parsed JSON because a body with several members may be written in another order.
    EXPECT_EQ(Json::parse(Wire::encode(ToviResolutionRequest::set(2, 7, 9))),
              Json::parse(R"({"set":{"display":2,"current":7,"wanted":9}})"));
    EXPECT_EQ(ToviResolutionRequest::set(5, 7, 9).display(), 5u);

    const auto set = Wire::decode<ToviResolutionRequest>(asBytes(R"({"set":{"display":3,"current":1,"wanted":2}})"));
    ASSERT_TRUE(set);
    const auto* body = std::get_if<ToviResolutionRequest::Set>(&set->value);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->wanted, 2);
    EXPECT_EQ(set->display(), 3u);

    std::string error;
    // The empty set body would be refused on its own, so the message is checked too: it shows that
    // the number of keys is what failed.
    EXPECT_FALSE(Wire::decode<ToviResolutionRequest>(asBytes(R"({"list":{"display":1},"set":{}})"), &error));
    EXPECT_EQ(error, Wire::invalidKeyCountMessage);
    EXPECT_FALSE(Wire::decode<ToviResolutionRequest>(asBytes("{}")));
    EXPECT_FALSE(Wire::decode<ToviResolutionRequest>(asBytes(R"({"set":{"display":3,"current":1}})")));
}
