// The host's end of the file channel beyond taking files: a files-only connection
// ("velnor-files/1") and the host as the offering end, driven by option or scenario.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/MemoryLink.h"
#include "testhost/HostSession.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/session/Hello.h"

namespace tovi::testhost {
namespace {

using testing::MemoryLink;
using testing::ofKind;
using K = StreamMessageKind;

Bytes frame(K kind, Bytes payload) {
    return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized();
}

// Gives each test a folder with a file to offer and an empty place for the client to store it, and
// carries the packets between a real client channel and the session.
class FileSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes running side by side out of each other's
        // folders; the removal clears what an earlier run with the same number left.
        folder = std::filesystem::path(::testing::TempDir()) / ("testhost-file-side-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "offered");
        std::filesystem::create_directories(folder / "client");
        content.resize(200'000);
        // The cast keeps the value modulo 256, so byte 20 is 260 - 256 = 4. The pattern repeats
        // only every 256 bytes, so a piece written at a wrong offset shows up unless it is off by
        // a multiple of 256.
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 13);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a test offers it.
        std::ofstream(folder / "offered" / "report.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        context.queue = &queue;
        context.admits = [](const std::optional<Bytes>&) { return true; };
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Passes packets both ways until both ends are quiet.
    void pump(ToviFileChannel& client, std::vector<ToviFileChannelPacket>& outgoing) {
        // The bound on rounds turns two ends that never fall quiet into a failed check instead of
        // a hang. The condition looks at the link without taking from it.
        for (int round = 0; round < 1000 && (!outgoing.empty() || !link->messages.empty()); ++round) {
            // The list is emptied before its packets are delivered, because the client's replies
            // are appended to it later in the same round.
            for (const auto& packet : std::exchange(outgoing, {}))
                session->received(frame(K::toviFile, packet.encoded()));
            for (const auto& m : ofKind(link->take(), K::toviFile))
                client.receive(*ToviFileChannelPacket::decode(m.payload));
        }
    }

    std::filesystem::path folder;
    Bytes content;
    ManualScheduler queue;
    HostContext context;
    std::shared_ptr<MemoryLink> link = std::make_shared<MemoryLink>();
    std::shared_ptr<HostSession> session;
};

TEST_F(FileSideTest, AFilesOnlyConnectionCarriesTheChannelAndTheHostOffersAFile) {
    context.options.offers = {(folder / "offered" / "report.bin").string()};
    // The protocol name alone makes this a files-only connection; no hello is sent in this test.
    session = HostSession::make(context, link, PeerInfo{1, Bytes(32, 1), std::string(RemoteTLS::filesALPN)});
    session->start();
    const auto opening = link->take();
    ASSERT_EQ(opening.size(), 1u) << "the host's capabilities, and nothing else";
    EXPECT_EQ(ToviFileChannelPacket::decode(opening[0].payload)->kind, ToviFilePacketKind::ready);
    session->received(frame(K::viewport, Wire::encode(Viewport{100, 100, 1.0, false, 30})));
    EXPECT_TRUE(link->take().empty()) << "no stream on a files-only connection";

    std::vector<ToviFileChannelPacket> outgoing;
    // The client's packets are only collected here; pump hands them to the session.
    ToviFileChannel client("Test Mac", true, true, true, false,
                           [&](const ToviFileChannelPacket& p) { outgoing.push_back(p); });
    // Accepts as soon as an offer shows up. The handler refers to the client itself, so it is set
    // after construction.
    client.setChangeHandler([&] {
        if (client.state().phase == ToviFileChannel::Phase::offered) client.accept(folder / "client");
    });
    session->received(frame(K::toviFile, ToviFileChannelPacket::ready().encoded()));
    // A copy, not a take: the offer has to stay on the link for pump to deliver it to the client.
    const auto first = link->messages;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(ToviFileChannelPacket::decode(first[0].payload)->kind, ToviFilePacketKind::offer)
        << "the client's answer opens the channel: no second ready";
    EXPECT_TRUE(ofKind(first, K::windowList).empty());
    pump(client, outgoing);
    std::ifstream in(folder / "client" / "report.bin", std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const Bytes received((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(received, content);
    EXPECT_EQ(client.state().phase, ToviFileChannel::Phase::idle);
}

TEST_F(FileSideTest, AScenarioOffersABatchAndChats) {
    std::ofstream(folder / "offered" / "second.txt") << "two";
    std::string error;
    // The paths go into the JSON text as they are, so the temporary folder's name must not need
    // escaping.
    auto scenario = Scenario::parse(R"({"actions":[{"at":0.5,"chat":"Here they come."},{"at":0.6,"offer":[")" +
                                        (folder / "offered" / "report.bin").string() + R"(",")" +
                                        (folder / "offered" / "second.txt").string() + R"("]}]})",
                                    error);
    ASSERT_TRUE(scenario) << error;
    context.scenario = std::make_shared<const Scenario>(std::move(*scenario));
    session = HostSession::make(context, link, PeerInfo{1, Bytes(32, 1), "orrel/1"});
    session->start();
    session->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
    // Drops the greeting, so pump starts with an empty link.
    link->take();
    std::vector<ToviFileChannelPacket> outgoing;
    ToviFileChannel client("Test Mac", true, true, true, false,
                           [&](const ToviFileChannelPacket& p) { outgoing.push_back(p); });
    client.setChangeHandler([&] {
        if (client.state().phase == ToviFileChannel::Phase::offered) client.accept(folder / "client");
    });
    session->received(frame(K::toviFile, ToviFileChannelPacket::ready().encoded()));
    pump(client, outgoing);
    // Stops at 0.55 s, after the chat at 0.5 and before the offer at 0.6; the next step reaches
    // 0.65 and sets off the offer.
    queue.advance(Seconds(0.55));
    pump(client, outgoing);
    ASSERT_FALSE(client.state().messages.empty());
    EXPECT_EQ(client.state().messages.back().text, "Here they come.");
    queue.advance(Seconds(0.1));
    pump(client, outgoing);
    EXPECT_TRUE(std::filesystem::exists(folder / "client" / "report.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder / "client" / "second.txt"));
}

} // namespace
} // namespace tovi::testhost
