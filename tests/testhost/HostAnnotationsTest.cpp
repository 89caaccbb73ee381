// The host's annotation session: a client's packets for it are applied and echoed, others are not.
// (A scenario opening one: ScenarioTest.)

#include <gtest/gtest.h>

#include "testhost/HostAnnotations.h"

namespace tovi::testhost {
namespace {

using Packet = ToviAnnotationPacket;

const char* const session = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// Each call makes a new identifier, so a mark has to be kept in a variable to be erased later.
ToviInkMark pen(std::vector<ToviInkPoint> points) {
    return {Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::green, std::move(points), ""};
}

TEST(HostAnnotations, AppliesAndEchoesOnlyPacketsOfItsOpenSession) {
    HostAnnotations host;
    const auto mark = pen({{0.1, 0.1}});
    EXPECT_FALSE(host.fromClient(Packet{Packet::Draw{Uuid::random(), mark}})) << "no session open";
    const auto opened = host.open({}, Uuid::parse(session));
    // The identifier is read back from the snapshot, the way a client learns which session its
    // packets must name.
    const auto id = std::get<Packet::Snapshot>(opened.value).session;
    EXPECT_EQ(id.string(), Uuid::parse(session)->string());
    EXPECT_TRUE(host.fromClient(Packet{Packet::Draw{id, mark}}));
    EXPECT_FALSE(host.fromClient(Packet{Packet::Draw{Uuid::random(), mark}})) << "another session";
    // Right session, but the point (2, 2) is refused where (0.1, 0.1) was taken.
    EXPECT_FALSE(host.fromClient(Packet{Packet::Draw{id, pen({{2, 2}})}})) << "an invalid mark";
    EXPECT_FALSE(host.fromClient(Packet{Packet::Snapshot{id, {}}})) << "a device never sends one";
    EXPECT_TRUE(host.fromClient(Packet{Packet::Erase{id, mark.id}}));
    // An erase that removes nothing reports false, so it is not echoed.
    EXPECT_FALSE(host.fromClient(Packet{Packet::Erase{id, mark.id}})) << "already gone";
    ASSERT_TRUE(host.draw(pen({{0.5, 0.5}})));
    // One mark, the host's own: the erased one is gone and the refused ones were never stored.
    EXPECT_EQ(host.state()->marks.size(), 1u);
    EXPECT_TRUE(host.fromClient(Packet{Packet::Clear{id}}));
    EXPECT_TRUE(host.state()->marks.empty());
}

} // namespace
} // namespace tovi::testhost
