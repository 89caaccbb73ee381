/*
 * Pins down the exact sentences shown when a remote connection fails, and the name used for a VPN
 * in them. Both functions are pure: they take the failure, the candidate address and the names,
 * and return text. The table has rows with and without a candidate, since the wording must still
 * read well when no address is known.
 */
#include <gtest/gtest.h>

#include "connect/RemoteCopy.h"

using namespace tovi;
using RemoteDialPolicy::Candidate;
using RemoteDialPolicy::Failure;

TEST(RemoteCopy, VPNLabels) {
    EXPECT_EQ(RemoteCopy::vpnLabel(Candidate{"100.64.0.5", 7455, "vpn", "Home VPN"}), "Home VPN");
    EXPECT_EQ(RemoteCopy::vpnLabel(Candidate{"100.64.0.5", 7455, "lan", "VPN (utun3)"}), "Tailscale");
    EXPECT_EQ(RemoteCopy::vpnLabel(Candidate{"10.8.0.5", 7455, "vpn", "Router"}), std::nullopt);
    EXPECT_EQ(RemoteCopy::vpnLabel(Candidate{"10.8.0.5", 7455, "lan", "Office"}), std::nullopt);
}

TEST(RemoteCopy, FailureSentences) {
    const Candidate vpn{"desk.tail.ts.net", 7455, "vpn", "Tailscale"};
    const Candidate literal{"203.0.113.5", 7456, "internet", ""};
    const Candidate name{"home.example", 7455, "internet", ""};
    struct Case {
        Failure failure;
        std::optional<Candidate> candidate;
        std::optional<std::string> vpnName;
        std::string text;
    };
    // A missing detail falls back to general wording, such as "Your VPN" or "its name". Hosts are
    // quoted as typed, and the port appears when it isn't 7455. For noAnswer, a numeric internet
    // address brings the advice about a changed address, while a host name with a known VPN name
    // brings the hint that the VPN may be off.
    const Case cases[] = {
        {Failure::wrongMac, vpn, {}, "This isn’t the Desk this computer paired with. If Velnor Tovi was set up again on it, forget it here and pair again."},
        {Failure::revoked, vpn, {}, "Desk no longer accepts this computer. Pair it again from Velnor Tovi’s Settings on the Mac."},
        {Failure::remoteOff, vpn, {}, "Desk turned off Remote Access."},
        {Failure::busy, vpn, {}, "Desk is already serving 8 devices."},
        {Failure::refused, vpn, {}, "Desk answered, but Velnor Tovi isn’t accepting remote connections there. Check that Velnor Tovi is open and Remote Access is on. If you changed its port, connect at home once."},
        {Failure::vpnOff, vpn, {}, "Tailscale looks off on this computer. Turn it on, then tap Desk."},
        {Failure::vpnOff, std::nullopt, {}, "Your VPN looks off on this computer. Turn it on, then tap Desk."},
        {Failure::nameNotFound, Candidate{"Desk.Tail.TS.NET.", 7455, "vpn", ""}, {}, "This computer can’t look up Desk.Tail.TS.NET.. Is Tailscale on?"},
        {Failure::nameNotFound, std::nullopt, {}, "This computer can’t look up its name."},
        {Failure::localNetwork, literal, {}, "To reach 203.0.113.5:7456, allow Local Network for Velnor Tovi in Settings."},
        {Failure::notOrrel, std::nullopt, {}, "Something answered at its address, but it isn’t Velnor Tovi. Your home’s internet address may have changed."},
        {Failure::noAnswer, literal, "Tailscale", "Desk didn’t answer at 203.0.113.5:7456. If your home’s internet address changed, connect at home once to update it, or add an address name on the Mac."},
        {Failure::noAnswer, name, "Tailscale", "Desk didn’t answer. It may be asleep, or Tailscale may be off on the Mac."},
        {Failure::noAnswer, std::nullopt, {}, "Desk didn’t answer. It may be asleep."},
    };
    for (const auto& c : cases) {
        // The device noun is a parameter, so the same sentences serve other kinds of device.
        EXPECT_EQ(RemoteCopy::dialFailure(c.failure, "Desk", c.candidate, c.vpnName, "computer"), c.text)
            << RemoteDialPolicy::rawValue(c.failure);
    }
}
