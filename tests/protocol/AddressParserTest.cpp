/*
 * Feeds typed addresses to AddressParser::parse, which gives either a ParsedAddress or the Failure
 * of the rule that refused it. Accepted rows compare the parsed parts and the text written back
 * from them; refused rows fix which failure wins when an input breaks several rules. The last test
 * calls isName and parsePort directly at their length limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tovi/session/AddressParser.h"

using namespace tovi;
using Failure = AddressParser::Failure;
using Kind = ParsedAddress::Kind;

namespace {

// One input with its expected parts. host carries no brackets, whereas text is what text() writes,
// with brackets around IPv6 even when there is no port.
struct Accepted {
    const char* in;
    const char* host;
    std::optional<std::uint16_t> port;
    Kind kind;
    const char* text;
};

// One input with the failure it must give; in is a std::string because some inputs are built at
// run time.
struct Refused {
    std::string in;
    Failure failure;
};

} // namespace

TEST(AddressParser, Accepts) {
    // Outer whitespace goes, and IPv6 is lowercased and shortened. An IPv4-mapped address becomes
    // plain IPv4: in ::ffff:c0a8:102, c0a8 is 192.168 and 0102 is 1.2. Names keep their case and
    // final dot, and leading zeros vanish from ports.
    const std::vector<Accepted> cases{
        {"192.168.1.20", "192.168.1.20", std::nullopt, Kind::ipv4, "192.168.1.20"},
        {"192.168.1.20:5900", "192.168.1.20", 5900, Kind::ipv4, "192.168.1.20:5900"},
        {"  192.168.1.20 \n", "192.168.1.20", std::nullopt, Kind::ipv4, "192.168.1.20"},
        {"0.0.0.0", "0.0.0.0", std::nullopt, Kind::ipv4, "0.0.0.0"},
        {"2001:DB8::1", "2001:db8::1", std::nullopt, Kind::ipv6, "[2001:db8::1]"},
        {"2001:0db8:0:0:0:0:0:1", "2001:db8::1", std::nullopt, Kind::ipv6, "[2001:db8::1]"},
        {"[::1]:5900", "::1", 5900, Kind::ipv6, "[::1]:5900"},
        {"[::1]", "::1", std::nullopt, Kind::ipv6, "[::1]"},
        {"[2001:db8::1]:00080", "2001:db8::1", 80, Kind::ipv6, "[2001:db8::1]:80"},
        {"::ffff:192.168.1.2", "192.168.1.2", std::nullopt, Kind::ipv4, "192.168.1.2"},
        {"[::ffff:c0a8:102]:80", "192.168.1.2", 80, Kind::ipv4, "192.168.1.2:80"},
        {"studio-mac.local", "studio-mac.local", std::nullopt, Kind::name, "studio-mac.local"},
        {"Studio-Mac.Local.", "Studio-Mac.Local.", std::nullopt, Kind::name, "Studio-Mac.Local."},
        {"studio-mac.local:00080", "studio-mac.local", 80, Kind::name, "studio-mac.local:80"},
        {"mac:65535", "mac", 65535, Kind::name, "mac:65535"},
        {"1e100", "1e100", std::nullopt, Kind::name, "1e100"},
    };
    for (const auto& c : cases) {
        const auto result = AddressParser::parse(c.in);
        const auto* address = std::get_if<ParsedAddress>(&result);
        // Has to be an ASSERT, since the next lines dereference the pointer.
        ASSERT_TRUE(address) << c.in << " failed with " << static_cast<int>(std::get<Failure>(result));
        EXPECT_EQ(*address, (ParsedAddress{c.host, c.port, c.kind})) << c.in;
        EXPECT_EQ(address->text(), c.text) << c.in;
    }
}

TEST(AddressParser, RefusesInRuleOrder) {
    // One character over the longest label allowed, 63.
    const std::string label64(64, 'a');
    // Each label is within its own limit, so just the total can refuse this name: 4 * 63 + 3 dots
    // = 255, over 253.
    const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                 std::string(63, 'd'); // 255 characters
    // Several rows break more than one rule. The pairing link with a space and a percent sign is
    // still a pairingLink, and a zone is reported with or without brackets. Two colons outside
    // brackets make the input an IPv6 attempt, so mac.local:80:90 fails as ipv6 and not as port.
    // Short, hexadecimal or zero-padded numbers fail as ipv4 instead of passing as names.
    const std::vector<Refused> cases{
        {"", Failure::empty},
        {" \n\t\r\n ", Failure::empty},
        {"\u2028\u00A0", Failure::empty},
        {"VELNORTOVI://pair?x=a b%20", Failure::pairingLink},
        {"  velnortovi:anything", Failure::pairingLink},
        {"studio mac.local", Failure::malformed},
        {"studio\tmac", Failure::malformed},
        {"studio\nmac", Failure::malformed},
        {"studio\u00A0mac", Failure::malformed},
        {std::string("mac\x7F"), Failure::malformed},
        {"mac\xFF.local", Failure::malformed},
        {"fe80::1%en0", Failure::zone},
        {"[fe80::1%en0]:5900", Failure::zone},
        {"[::1", Failure::ipv6},
        {"[::1]5900", Failure::malformed},
        {"[::1]:", Failure::port},
        {"[::1]:0", Failure::port},
        {"[zz]:5900", Failure::ipv6},
        {"[]", Failure::ipv6},
        {"[192.168.1.1]", Failure::ipv6},
        {"a:b:c", Failure::ipv6},
        {"mac.local:80:90", Failure::ipv6},
        {"192.168.001.20", Failure::ipv4},
        {"256.1.1.1", Failure::ipv4},
        {"1.2.3", Failure::ipv4},
        {"1.2.3.4.", Failure::ipv4},
        {"1.2.3.4.5", Failure::ipv4},
        {"127.1", Failure::ipv4},
        {"1234.1.1.1", Failure::ipv4},
        {"0x7f.1", Failure::ipv4},
        {"0x7f000001", Failure::ipv4},
        {"0x7f000001:80", Failure::ipv4},
        {"-mac.local", Failure::name},
        {"mac-.local", Failure::name},
        {"my_mac.local", Failure::name},
        {"mac..local", Failure::name},
        {label64 + ".local", Failure::name},
        {longName, Failure::name},
        {"m\u00E4c.local", Failure::name},
        {"1.2..3", Failure::name},
        {".", Failure::name},
        {"mac:0", Failure::port},
        {"mac:65536", Failure::port},
        {"mac:123456", Failure::port},
        {"mac:+80", Failure::port},
        {"mac:", Failure::port},
        {":5900", Failure::malformed},
        {"bad_name:0", Failure::name}, // the host is examined before the port
    };
    for (const auto& c : cases) {
        const auto result = AddressParser::parse(c.in);
        const auto* failure = std::get_if<Failure>(&result);
        // The message is built only when the check fails, and the variant then holds a
        // ParsedAddress, so this get cannot throw.
        ASSERT_TRUE(failure) << c.in << " parsed as " << std::get<ParsedAddress>(result).text();
        EXPECT_EQ(*failure, c.failure) << c.in;
    }
}

TEST(AddressParser, NameLengthBoundaries) {
    const std::string label63(63, 'a');
    // 253 characters: four labels of 63 and one dot each between, minus two characters.
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'd');
    // Guards the arithmetic the next checks rest on: 3 * 63 + 3 dots + 61 = 253.
    ASSERT_EQ(name253.size(), 253u);
    EXPECT_TRUE(AddressParser::isName(name253));
    // The final dot is not counted, so these 254 characters pass.
    EXPECT_TRUE(AddressParser::isName(name253 + "."));
    // Also 254 characters, but the last label is a legal 62 long, so the total is what refuses it.
    EXPECT_FALSE(AddressParser::isName(name253 + "d"));
    EXPECT_TRUE(AddressParser::isName(label63));
    EXPECT_FALSE(AddressParser::isName(""));
    EXPECT_EQ(AddressParser::parsePort("00080"), 80);
    // The limit is on digits as well as value: six are refused although they spell 80.
    EXPECT_EQ(AddressParser::parsePort("000080"), std::nullopt);
    EXPECT_EQ(AddressParser::parsePort("1"), 1);
}
