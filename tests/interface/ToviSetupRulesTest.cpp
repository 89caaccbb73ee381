// The VPN setup guide's checks on a typed address and code.
#include "ToviSetupRules.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using ToviSetupRules::canPair;
using ToviSetupRules::codeDigits;
using ToviSetupRules::tailAddress;

// IPv4 passes when the second number is 64 to 127 after 100, and IPv6 when it starts with
// fd7a:115c:a1e0. A name must end in .ts.net with two labels before it, so "tailnet.ts.net" alone
// fails. Letter case does not matter, a port may follow, and a zone such as %en0 is refused.
TEST(ToviSetupRules, VpnAddressesOnly) {
    const std::pair<const char*, bool> rows[] = {
        {"100.64.0.1", true},
        {"100.127.255.255", true},
        {"100.128.0.1", false},
        {"100.63.255.255", false},
        {"10.0.0.1", false},
        {"192.168.1.20", false},
        {"FD7A:115C:A1E0::1", true},
        {"fd7a:115c:a1e1::1", false},
        {"[fd7a:115c:a1e0:ab12::3]:7455", true},
        {"Studio.Tail-Net.TS.NET", true},
        {"studio.tailnet.ts.net", true},
        {"tailnet.ts.net", false},
        {"studio.tailnet.example.net", false},
        {"studio.tailnet.ts.net.evil.com", false},
        {"", false},
        {"100.64.0.1%en0", false},
    };
    for (const auto& [typed, accepted] : rows) {
        EXPECT_EQ(tailAddress(typed).has_value(), accepted) << typed;
    }
}

TEST(ToviSetupRules, AcceptedAddressIsTheParsedOneWithItsPort) {
    const auto address = tailAddress("100.100.1.2:4455");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->host, "100.100.1.2");
    EXPECT_EQ(address->port, 4455);
    EXPECT_EQ(address->text(), "100.100.1.2:4455");
    // Matching ignores case, yet the host keeps the capitals as typed.
    const auto name = tailAddress("Studio.Tailnet.ts.net");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->host, "Studio.Tailnet.ts.net");
}

// Other characters are dropped silently, so the result alone cannot tell a mistyped code from a
// clean one.
TEST(ToviSetupRules, CodeDigitsKeepOnlyAsciiDigits) {
    EXPECT_EQ(codeDigits("1234 5678-9012"), "123456789012");
    EXPECT_EQ(codeDigits("12a34b"), "1234");
    EXPECT_EQ(codeDigits("１２3"), "3"); // full-width digits are not digits here
    EXPECT_EQ(codeDigits(""), "");
}

// Only spaces and hyphens may separate the digits. "1234 5678 9012x" still holds twelve digits but
// fails, so canPair has to look at the typed text as well as at what codeDigits keeps. The
// full-width digit leaves eleven and fails on the count.
TEST(ToviSetupRules, CanPairNeedsAVpnAddressAndTwelveCleanDigits) {
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"100.64.0.1", "1234 5678 9012", true},
        {"100.64.0.1", "1234-5678-9012", true},
        {"100.64.0.1", "123456789012", true},
        {"100.64.0.1", "1234 5678 901", false},
        {"100.64.0.1", "1234 5678 90123", false},
        {"100.64.0.1", "1234.5678.9012", false},
        {"100.64.0.1", "1234 5678 9012x", false},
        {"100.64.0.1", "１234 5678 9012", false},
        {"192.168.1.20", "1234 5678 9012", false},
    };
    for (const auto& [address, code, ok] : rows) {
        EXPECT_EQ(canPair(address, code), ok) << address << " / " << code;
    }
}

TEST(ToviSetupRules, TextsAndLinks) {
    EXPECT_EQ(ToviSetupRules::addressHint(), "輸入 Mac 上顯示的 100.x.x.x 位址，或完整的 .ts.net 名稱。");
    EXPECT_EQ(ToviSetupRules::noConnection, "尚未連上 Mac。先確認兩台裝置的 Tailscale 都顯示已連線，並使用同一個帳號。");
    // Only the scheme is checked, so a link can change its target without touching this test.
    for (std::string_view link : {ToviSetupRules::signup(), ToviSetupRules::pricing(), ToviSetupRules::iOSDownload(),
                                  ToviSetupRules::macDownload(), ToviSetupRules::controllerDownload(),
                                  ToviSetupRules::instructions(), ToviSetupRules::onDemand()}) {
        EXPECT_TRUE(link.starts_with("https://")) << link;
    }
}

} // namespace
} // namespace tovi
