// The connect screen's waking rules: which saved Macs the wake menu offers, the hints a saved Mac
// gives, and the status line of the outcome.

#include <gtest/gtest.h>

#include "screens/connect/WakeMenu.h"

namespace tovi {
namespace {

SavedMac mac(std::string id, std::optional<std::vector<std::string>> hardware) {
    SavedMac saved;
    saved.macID = std::move(id);
    saved.name = "Mac " + saved.macID;
    saved.macAddresses = std::move(hardware);
    return saved;
}

FoundMac row(FoundMac::Route route, std::optional<std::string> macID) {
    FoundMac found;
    found.name = "row";
    found.route = route;
    found.macID = std::move(macID);
    return found;
}

std::vector<std::string> ids(const std::vector<SavedMac>& list) {
    std::vector<std::string> out;
    for (const auto& saved : list) out.push_back(saved.macID);
    return out;
}

TEST(WakeMenu, OffersSavedMacsNotFoundNowWithHardwareAddresses) {
    const std::vector<SavedMac> saved{mac("A", std::vector<std::string>{"aa:bb:cc:dd:ee:01"}),
                                      mac("B", std::vector<std::string>{"aa-bb-cc-dd-ee-02"}),
                                      mac("C", std::vector<std::string>{}), mac("D", std::nullopt),
                                      mac("E", std::vector<std::string>{"aabbccddee05"})};
    // A is found on the network, B nearby; E has only the away row every saved Mac gets, which
    // is made from its record, not a finding; a row without a macID counts for nothing.
    const std::vector<FoundMac> rows{row(FoundMac::Route::network, "A"), row(FoundMac::Route::direct, "B"),
                                     row(FoundMac::Route::remote, "E"), row(FoundMac::Route::network, std::nullopt)};
    EXPECT_EQ(ids(WakeMenu::offlineWakeable(rows, saved)), (std::vector<std::string>{"E"}));
    EXPECT_EQ(ids(WakeMenu::offlineWakeable({}, saved)), (std::vector<std::string>{"A", "B", "E"}));
}

TEST(WakeMenu, HintsAreTheLANHostsOfSavedThenTypedAddresses) {
    auto saved = mac("A", std::vector<std::string>{"aa:bb:cc:dd:ee:01"});
    saved.addresses = {{"100.101.1.2", std::nullopt, "vpn", "Tailscale"},
                       {"192.168.1.20", 7455, "lan", ""},
                       {"mac.example.net", std::nullopt, "internet", ""},
                       {"10.0.0.4", std::nullopt, "lan", ""}};
    EXPECT_EQ(WakeMenu::lanHints(saved), (std::vector<std::string>{"192.168.1.20", "10.0.0.4"}));
    saved.typedAddresses = std::vector<MacAddress>{{"192.168.1.20", std::nullopt, "lan", ""},
                                                   {"172.16.0.9", std::nullopt, "LAN", ""}};
    EXPECT_EQ(WakeMenu::lanHints(saved), (std::vector<std::string>{"192.168.1.20", "10.0.0.4", "192.168.1.20"}));
}

TEST(WakeMenu, StatusSaysSentOnlyWhenSomethingLeft) {
    EXPECT_EQ(WakeMenu::statusLine(1, "Studio"), "已送出區域網路喚醒封包給 Studio（僅同區域網路有效）。");
    EXPECT_EQ(WakeMenu::statusLine(0, "Studio (2)"), "無法送出喚醒封包給 Studio (2)。");
}

} // namespace
} // namespace tovi
