// The host's command line: loopback-only listening, sizes, times and the refusals a person would
// hit first.

#include <gtest/gtest.h>

#include "testhost/HostOptions.h"

namespace tovi::testhost {
namespace {

// Uses EXPECT because ASSERT cannot return from a function that has a result. After a refusal it
// hands back the defaults, so the test fails in its checks and not through an exception from
// std::get.
HostOptions parsed(std::vector<std::string> arguments) {
    auto result = parseOptions(arguments);
    EXPECT_TRUE(std::holds_alternative<HostOptions>(result));
    return std::holds_alternative<HostOptions>(result) ? std::get<HostOptions>(result) : HostOptions{};
}

TEST(HostOptions, ListensOnLoopbackOnly) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::uint16_t>> listen; // nothing: refused
    };
    // An address without a port gets 7455, while an explicit 0 stays 0. An IPv6 address needs
    // brackets only when a port follows. Refused are the wildcard address, a network address, a
    // host name even though it usually means loopback, and 70000, which is above the largest port,
    // 65535.
    const std::vector<Case> cases = {
        {"127.0.0.1", std::pair{"127.0.0.1", 7455}},
        {"127.0.0.2:9000", std::pair{"127.0.0.2", 9000}},
        {"127.0.0.1:0", std::pair{"127.0.0.1", 0}},
        {"[::1]:0", std::pair{"::1", 0}},
        {"::1", std::pair{"::1", 7455}},
        {"0.0.0.0:7455", std::nullopt},
        {"192.168.1.4", std::nullopt},
        {"localhost", std::nullopt},
        {"127.0.0.1:70000", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = parseOptions({"--listen", c.text});
        if (!c.listen) {
            EXPECT_TRUE(std::holds_alternative<OptionsError>(result)) << c.text;
            // A refused case has no address to compare.
            continue;
        }
        // Stops the test here, since std::get below would throw on the other alternatives.
        ASSERT_TRUE(std::holds_alternative<HostOptions>(result)) << c.text;
        const auto& listen = std::get<HostOptions>(result).listen;
        EXPECT_EQ(listen.host, c.listen->first) << c.text;
        EXPECT_EQ(listen.port, c.listen->second) << c.text;
    }
}

TEST(HostOptions, ReadsValuesAndFlags) {
    // Units differ between flags: the pong delay and the handshake timeout are given in
    // milliseconds and stored in seconds, so 250 becomes 0.25 and 500 becomes 0.5. The "after"
    // times are given in seconds already, so 1.5 stays 1.5.
    const auto o = parsed({"--size",         "640x360",     "--fps",        "60",      "--pong-delay",    "250",
                           "--silent-after", "1.5",         "--goodbye",    "busy",    "--goodbye-after", "2",
                           "--open-door",    "--wrong-key", "--no-bonjour", "--state", "/tmp/x",          "--record",
                           "/tmp/r.jsonl",   "--name",      "Studio",      "--handshake-timeout", "500"});
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_EQ(o.fps, 60);
    EXPECT_DOUBLE_EQ(o.pongDelay, 0.25);
    EXPECT_DOUBLE_EQ(o.handshakeTimeout, 0.5);
    EXPECT_EQ(o.silentAfter, 1.5);
    EXPECT_EQ(o.goodbye, "busy");
    EXPECT_EQ(o.goodbyeAfter, 2);
    // Checks flags that were given together with one that was not, which must keep its default.
    EXPECT_TRUE(o.openDoor && o.wrongKey && !o.bonjour && !o.refuseClientCertificate);
    EXPECT_EQ(o.stateFolder, "/tmp/x");
    EXPECT_EQ(o.recordFile, "/tmp/r.jsonl");
    EXPECT_EQ(o.macName, "Studio");
    // With no arguments the parser returns the plain defaults.
    EXPECT_EQ(parsed({}), HostOptions{});
    EXPECT_FALSE(HostOptions{}.bonjour) << "published only when asked";

    // The first --listen replaces the default address and the second is appended to moreListen,
    // which therefore holds one entry.
    const auto more = parsed({"--bonjour", "--listen", "127.0.0.2:0", "--listen", "[::1]:7460", "--settings", "refuse",
                              "--menu-version-every", "2.5", "--scenario", "/tmp/s.json", "--goodbye-minimum-version",
                              "2.0", "--goodbye-reconnect", "no"});
    EXPECT_TRUE(more.bonjour);
    EXPECT_EQ(more.listen.host, "127.0.0.2");
    ASSERT_EQ(more.moreListen.size(), 1u);
    EXPECT_EQ(more.moreListen[0].host, "::1");
    EXPECT_EQ(more.moreListen[0].port, 7460);
    EXPECT_EQ(more.settingsMode, HostOptions::SettingsMode::refuse);
    EXPECT_EQ(more.menuVersionEvery, 2.5);
    EXPECT_EQ(more.scenarioFile, "/tmp/s.json");
    EXPECT_EQ(more.goodbyeMinimumVersion, "2.0");
    // The word "no" becomes false; other words, such as "perhaps" in the next test, are refused.
    EXPECT_EQ(more.goodbyeReconnect, false);

    const auto recorded = parsed({"--stream-file", "/tmp/s.hevc", "--stream-rate", "50"});
    EXPECT_EQ(recorded.streamFile, "/tmp/s.hevc");
    EXPECT_EQ(recorded.streamRate, 50);
    // The rate that applies when --stream-rate is not given.
    EXPECT_EQ(HostOptions{}.streamRate, 60);
}

TEST(HostOptions, RefusesWhatItCannotUse) {
    // The first size differs from an accepted one only in its odd width, and the second lacks a
    // height. The rates 0 and 241 are both out of range. The rest are an empty name, a negative
    // time, words where a number or a known choice is needed, a flag missing its value, and an
    // unknown flag.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--size", "641x360"},
                                                      {"--size", "640"},
                                                      {"--fps", "0"},
                                                      {"--fps", "241"},
                                                      {"--stream-rate", "0"},
                                                      {"--stream-file", ""},
                                                      {"--silent-after", "-1"},
                                                      {"--drop-after", "soon"},
                                                      {"--browser-mode", "friendly"},
                                                      {"--record"},
                                                      {"--settings", "maybe"},
                                                      {"--menu-version-every", "0"},
                                                      {"--goodbye-reconnect", "perhaps"},
                                                      {"--frobnicate"}}) {
        EXPECT_TRUE(std::holds_alternative<OptionsError>(parseOptions(arguments))) << arguments[0];
    }
    // Help is a result of its own, neither options nor an error, so a caller has three
    // alternatives to handle.
    EXPECT_TRUE(std::holds_alternative<OptionsHelp>(parseOptions({"--help"})));
}

} // namespace
} // namespace tovi::testhost
