// The host's annotation session: a scenario opens it and draws the Mac's own marks; a client's
// packets for it are applied and echoed, others are not; every packet lands in the record.

#include <gtest/gtest.h>

#include "support/MemoryLink.h"
#include "testhost/HostSession.h"
#include "testhost/Scenario.h"
#include "tovi/annotation/ToviAnnotationPacket.h"
#include "tovi/session/KindRecords.h"
#include "tovi/session/Hello.h"

namespace tovi::testhost {
namespace {

using testing::MemoryLink;
using testing::ofKind;
using K = StreamMessageKind;
using Packet = ToviAnnotationPacket;

const char* const session = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

Bytes frame(K kind, Bytes payload) { return StreamMessage{kind, 1'766'000'000.5, false, std::move(payload)}.serialized(); }

std::vector<Packet> packets(const std::vector<testing::ReceivedMessage>& messages) {
    std::vector<Packet> out;
    for (const auto& message : ofKind(messages, K::toviAnnotations))
        if (auto packet = KindRecords::fromHost<K::toviAnnotations>(message.payload)) out.push_back(*packet);
    return out;
}

ToviInkMark pen(std::vector<ToviInkPoint> points) {
    return {Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::green, std::move(points), ""};
}

TEST(HostAnnotations, AppliesAndEchoesOnlyPacketsOfItsOpenSession) {
    HostAnnotations host;
    const auto mark = pen({{0.1, 0.1}});
    EXPECT_FALSE(host.fromClient(Packet{Packet::Draw{Uuid::random(), mark}})) << "no session open";
    const auto opened = host.open({}, Uuid::parse(session));
    const auto id = std::get<Packet::Snapshot>(opened.value).session;
    EXPECT_EQ(id.string(), Uuid::parse(session)->string());
    EXPECT_TRUE(host.fromClient(Packet{Packet::Draw{id, mark}}));
    EXPECT_FALSE(host.fromClient(Packet{Packet::Draw{Uuid::random(), mark}})) << "another session";
    EXPECT_FALSE(host.fromClient(Packet{Packet::Draw{id, pen({{2, 2}})}})) << "an invalid mark";
    EXPECT_FALSE(host.fromClient(Packet{Packet::Snapshot{id, {}}})) << "a device never sends one";
    EXPECT_TRUE(host.fromClient(Packet{Packet::Erase{id, mark.id}}));
    EXPECT_FALSE(host.fromClient(Packet{Packet::Erase{id, mark.id}})) << "already gone";
    ASSERT_TRUE(host.draw(pen({{0.5, 0.5}})));
    EXPECT_EQ(host.state()->marks.size(), 1u);
    EXPECT_TRUE(host.fromClient(Packet{Packet::Clear{id}}));
    EXPECT_TRUE(host.state()->marks.empty());
}

TEST(HostAnnotations, AScenarioOpensASessionDrawsTheMacsMarkAndEchoesTheClient) {
    std::string error;
    auto scenario = Scenario::parse(std::string(R"({"actions":[
        {"at":0.1,"annotations":{"session":")") + session + R"(","marks":[
            {"id":"00000000-0000-4000-8000-000000000001","tool":"rectangle","ink":"blue","points":[[0.1,0.1],[0.4,0.4]],"text":""}]}},
        {"at":0.2,"mark":{"id":"00000000-0000-4000-8000-000000000002","tool":"text","ink":"white","points":[[0.5,0.5]],"text":"Hi"}}]})",
                                    error);
    ASSERT_TRUE(scenario) << error;
    ManualScheduler queue;
    HostContext context;
    context.queue = &queue;
    context.admits = [](const std::optional<Bytes>&) { return true; };
    context.scenario = std::make_shared<const Scenario>(std::move(*scenario));
    auto link = std::make_shared<MemoryLink>();
    const auto host = HostSession::make(context, link, PeerInfo{1, Bytes(32, 1), "orrel/1"});
    host->start();
    host->received(frame(K::hello, Wire::encode(Hello{"1.0", "1", 1, "Phone"})));
    link->take();
    queue.advance(Seconds(0.25));
    const auto sent = packets(link->take());
    ASSERT_EQ(sent.size(), 2u);
    const auto& snapshot = std::get<Packet::Snapshot>(sent[0].value);
    ASSERT_EQ(snapshot.marks.size(), 1u);
    EXPECT_EQ(snapshot.marks[0].ink, ToviInkMark::Ink::blue);
    EXPECT_EQ(std::get<Packet::Draw>(sent[1].value).mark.text, "Hi");

    const Packet draw{Packet::Draw{snapshot.session, pen({{0.2, 0.3}, {0.4, 0.5}})}};
    host->received(frame(K::toviAnnotations, Wire::encode(draw)));
    host->received(frame(K::toviAnnotations, Wire::encode(Packet{Packet::Clear{Uuid::random()}})));
    const auto echoed = packets(link->take());
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(echoed[0], draw);
}

} // namespace
} // namespace tovi::testhost
