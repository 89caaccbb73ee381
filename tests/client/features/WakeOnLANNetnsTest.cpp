// Wake-on-LAN packets on real links, inside two network namespaces the test makes: the sender's
// has a /23 and a /25 network on two veth pairs and a default route into a tunnel (a tun device the
// test holds open, so whatever the kernel routes there can be read); the other holds the capture
// socket. The packets must reach the capture on both links, to the limited broadcast and to the
// directed broadcast each netmask gives, from the link's own address, and none may enter the
// tunnel. Nothing here touches the machine's own interfaces. Root only; skips otherwise.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ToviWakeOnLAN.h"

namespace tovi {
namespace {

using namespace ToviWakeOnLAN;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Runs `work` on a thread that has entered the named namespace; sockets it opens stay there.
void inNamespace(const std::string& name, const std::function<void()>& work) {
    std::thread thread([&] {
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0) << std::strerror(errno);
        ::close(fd);
        work();
    });
    thread.join();
}

struct Datagram {
    std::string link;       // where it arrived
    std::uint32_t source;   // host order
    std::uint32_t destination;
    Bytes payload;
    auto operator<=>(const Datagram&) const = default;
    friend void PrintTo(const Datagram& d, std::ostream* out) {
        *out << d.link << " " << dotted(d.source) << " → " << dotted(d.destination) << " (" << d.payload.size()
             << " bytes, ends " << int(d.payload.empty() ? 0 : d.payload.back()) << ")";
    }
};

struct WakeLab : ::testing::Test {
    const std::string tag = std::to_string(::getpid() % 100000);
    const std::string sender = "tovi-wol-" + tag + "-s", capture = "tovi-wol-" + tag + "-c";
    const std::string lan23 = "w" + tag + "a", lan25 = "w" + tag + "b", tunnel = "w" + tag + "t";
    std::vector<std::string> made;
    int captureSocket = -1;
    int tunnelFd = -1;
    std::map<unsigned, std::string> captureLinks; // ifindex in the capture namespace → link

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        for (const auto& name : {sender, capture}) {
            if (!run("ip netns add " + name)) GTEST_SKIP() << "cannot make network namespaces (ip netns add failed)";
            made.push_back(name);
            ASSERT_TRUE(run("ip -n " + name + " link set lo up"));
        }
        // 10.231.0.0/23 and 192.168.231.0/25, each on a veth pair between the two.
        const auto pair = [&](const std::string& link, const std::string& mine, const std::string& theirs) {
            ASSERT_TRUE(run("ip link add " + link + "s netns " + sender + " type veth peer name " + link + "c netns " + capture));
            ASSERT_TRUE(run("ip -n " + sender + " addr add " + mine + " dev " + link + "s"));
            ASSERT_TRUE(run("ip -n " + capture + " addr add " + theirs + " dev " + link + "c"));
            ASSERT_TRUE(run("ip -n " + sender + " link set " + link + "s up"));
            ASSERT_TRUE(run("ip -n " + capture + " link set " + link + "c up"));
        };
        pair(lan23, "10.231.0.5/23", "10.231.1.200/23");
        pair(lan25, "192.168.231.10/25", "192.168.231.100/25");

        // The tunnel, held open by the test, with the sender's default route through it.
        inNamespace(sender, [&] {
            tunnelFd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
            ASSERT_GE(tunnelFd, 0) << "no /dev/net/tun";
            ifreq request{};
            request.ifr_flags = IFF_TUN | IFF_NO_PI;
            std::strncpy(request.ifr_name, tunnel.c_str(), IFNAMSIZ - 1);
            ASSERT_EQ(::ioctl(tunnelFd, TUNSETIFF, &request), 0) << std::strerror(errno);
        });
        ASSERT_TRUE(run("ip -n " + sender + " addr add 100.100.1.2/32 dev " + tunnel));
        ASSERT_TRUE(run("ip -n " + sender + " link set " + tunnel + " up"));
        ASSERT_TRUE(run("ip -n " + sender + " route add default dev " + tunnel));

        inNamespace(capture, [&] {
            captureSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ASSERT_GE(captureSocket, 0);
            const int on = 1;
            ASSERT_EQ(::setsockopt(captureSocket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on), 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_port = htons(port);
            ASSERT_EQ(::bind(captureSocket, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << std::strerror(errno);
            captureLinks[::if_nametoindex((lan23 + "c").c_str())] = "/23";
            captureLinks[::if_nametoindex((lan25 + "c").c_str())] = "/25";
        });
    }
    void TearDown() override {
        if (captureSocket >= 0) ::close(captureSocket);
        if (tunnelFd >= 0) ::close(tunnelFd);
        for (const auto& name : made) run("ip netns del " + name);
    }

    int wake(const std::vector<std::string>& macs, const std::vector<std::string>& hints) {
        int count = -1;
        inNamespace(sender, [&] { count = send(macs, hints); });
        return count;
    }

    // Every datagram that reached the capture within a short quiet spell.
    std::multiset<Datagram> captured() {
        std::multiset<Datagram> out;
        for (int rounds = 0; rounds < 200; ++rounds) {
            pollfd wait{captureSocket, POLLIN, 0};
            if (::poll(&wait, 1, 300) <= 0) break;
            std::uint8_t buffer[512];
            sockaddr_in from{};
            alignas(cmsghdr) char control[256];
            iovec io{buffer, sizeof buffer};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const auto n = ::recvmsg(captureSocket, &message, 0);
            if (n < 0) break;
            Datagram datagram{"?", ntohl(from.sin_addr.s_addr), 0, Bytes(buffer, buffer + n)};
            for (auto* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                datagram.destination = ntohl(info.ipi_addr.s_addr);
                if (const auto link = captureLinks.find(unsigned(info.ipi_ifindex)); link != captureLinks.end())
                    datagram.link = link->second;
            }
            out.insert(std::move(datagram));
        }
        return out;
    }

    // UDP datagrams to port 9 that the kernel routed into the tunnel.
    int intoTunnel() {
        int count = 0;
        std::uint8_t packet[2048];
        for (int rounds = 0; rounds < 200; ++rounds) {
            const auto n = ::read(tunnelFd, packet, sizeof packet);
            if (n <= 0) break;
            if (n < 28 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) continue;
            const std::size_t header = std::size_t(packet[0] & 0x0F) * 4;
            if (std::size_t(n) >= header + 4 && (packet[header + 2] << 8 | packet[header + 3]) == port) ++count;
        }
        return count;
    }

    static std::uint32_t ip(const char* text) { return *hintAddress(text); }
};

TEST_F(WakeLab, DirectedBroadcastsFollowEachLinksNetmaskAndLeaveFromItsAddress) {
    const std::vector<std::string> macs{"AA:BB:CC:DD:EE:01", " aa-bb-cc-dd-ee-02\n"};
    // The Mac's saved LAN addresses: in the lower half of the /23 (a.b.c.255 would be 10.231.0.255,
    // a host there) and inside the /25 (a.b.c.255 would be outside it).
    const int count = wake(macs, {"10.231.0.77", "192.168.231.100"});
    EXPECT_EQ(count, 8) << "2 packets × (limited + directed broadcast) × 2 links";

    const auto one = *magicPacket(macs[0]), two = *magicPacket(macs[1]);
    std::multiset<Datagram> expected;
    for (const auto& payload : {one, two}) {
        expected.insert({"/23", ip("10.231.0.5"), 0xFFFFFFFFu, payload});
        expected.insert({"/23", ip("10.231.0.5"), ip("10.231.1.255"), payload});
        expected.insert({"/25", ip("192.168.231.10"), 0xFFFFFFFFu, payload});
        expected.insert({"/25", ip("192.168.231.10"), ip("192.168.231.127"), payload});
    }
    EXPECT_EQ(captured(), expected);
    EXPECT_EQ(intoTunnel(), 0);
}

TEST_F(WakeLab, WithTheDefaultRouteInATunnelThePacketsStillLeaveOnTheLANAndOnlyWhatLeftCounts) {
    const auto packet = *magicPacket("02:00:5e:10:00:01");
    EXPECT_EQ(wake({"02:00:5e:10:00:01"}, {}), 2);
    EXPECT_EQ(captured(), (std::multiset<Datagram>{{"/23", ip("10.231.0.5"), 0xFFFFFFFFu, packet},
                                                   {"/25", ip("192.168.231.10"), 0xFFFFFFFFu, packet}}));
    EXPECT_EQ(intoTunnel(), 0) << "the limited broadcast must not follow the default route";

    // With both LAN links down only the tunnel is left: nothing is sent, and nothing is counted.
    ASSERT_TRUE(run("ip -n " + sender + " link set " + lan23 + "s down"));
    ASSERT_TRUE(run("ip -n " + sender + " link set " + lan25 + "s down"));
    EXPECT_EQ(wake({"02:00:5e:10:00:01"}, {"10.231.0.77"}), 0);
    EXPECT_TRUE(captured().empty());
    EXPECT_EQ(intoTunnel(), 0);
}

} // namespace
} // namespace tovi
