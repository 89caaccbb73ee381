// The file channel bound to the connection it came ready on: the answer, a second ready, a
// ready on a new connection, packets of other connections, and the trust gate at home.

#include <gtest/gtest.h>

#include "session/FileChannelBinding.h"
#include "support/FakeConnection.h"
#include "support/PortFixture.h"

namespace tovi {
namespace {

using testing::PortFixture;

ToviFileChannelPacket ready(std::optional<bool> chat) {
    ToviFileChannelPacket packet;
    packet.kind = ToviFileChannelPacket::Kind::ready;
    packet.supportsChat = chat;
    packet.supportsFolders = true;
    return packet;
}

struct BindingWorld {
    PortFixture fixture;
    ConnectionRef connection = std::make_shared<testing::FakeConnection>();
    bool trusted = true;
    bool filesOnly = false;
    int filesOnlyReady = 0;
    std::shared_ptr<FileChannelBinding> binding = make();

    std::shared_ptr<FileChannelBinding> make() {
        auto port = fixture.port();
        port.currentConnection = [this] { return connection; };
        port.filesTrusted = [this] { return trusted; };
        FileChannelBinding::Context context;
        context.peerName = [] { return std::string("Studio"); };
        context.filesOnly = [this] { return filesOnly; };
        context.filesOnlyReady = [this] { ++filesOnlyReady; };
        return std::make_shared<FileChannelBinding>(port, context);
    }
    std::vector<ToviFileChannelPacket> answers() const {
        std::vector<ToviFileChannelPacket> out;
        for (const auto& message : fixture.sentOf(StreamMessageKind::toviFile))
            out.push_back(*ToviFileChannelPacket::decode(message.payload));
        return out;
    }
};

TEST(FileChannelBinding, AReadyMakesOneChannelAndIsAnsweredWithEveryCapability) {
    BindingWorld w;
    w.binding->receive(ready(std::nullopt));
    ASSERT_TRUE(w.binding->channel());
    EXPECT_FALSE(w.binding->channel()->state().supportsChat);
    EXPECT_TRUE(w.binding->channel()->state().supportsFolders);
    EXPECT_EQ(w.binding->channel()->state().peer, "Studio");
    ASSERT_EQ(w.answers().size(), 1u);
    EXPECT_EQ(w.answers()[0].kind, ToviFileChannelPacket::Kind::ready);
    EXPECT_EQ(w.answers()[0].supportsChat, true);
    EXPECT_EQ(w.answers()[0].supportsFolders, true);
    EXPECT_EQ(w.answers()[0].supportsBatches, true);

    const auto first = w.binding->channel();
    w.binding->receive(ready(true)); // the same connection: delivered, no new channel
    EXPECT_EQ(w.binding->channel(), first);
    EXPECT_EQ(w.filesOnlyReady, 0);
}

TEST(FileChannelBinding, ANewConnectionReplacesTheChannelAndOthersAreIgnored) {
    BindingWorld w;
    w.binding->receive(ready(true));
    const auto first = w.binding->channel();
    w.connection = std::make_shared<testing::FakeConnection>();
    ToviFileChannelPacket offer;
    offer.kind = ToviFileChannelPacket::Kind::offer;
    offer.id = Uuid::random();
    offer.name = "a.txt";
    offer.size = 1;
    w.binding->receive(offer); // not the bound connection: never reaches the channel
    EXPECT_EQ(first->state().phase, ToviFileChannel::Phase::idle);
    w.binding->receive(ready(true));
    ASSERT_TRUE(w.binding->channel());
    EXPECT_NE(w.binding->channel(), first);
    EXPECT_EQ(first->state().note, std::string(FileChannelBinding::switchedNote));
}

TEST(FileChannelBinding, FilesOnlySessionsCompleteAndUntrustedOnesCarryNothing) {
    BindingWorld w;
    w.filesOnly = true;
    w.binding->receive(ready(true));
    EXPECT_EQ(w.filesOnlyReady, 1);
    EXPECT_TRUE(w.binding->channel()->state().filesOnly);

    BindingWorld open;
    open.trusted = false;
    open.binding->receive(ready(true));
    EXPECT_FALSE(open.binding->channel());
    EXPECT_TRUE(open.fixture.sent.empty());
}

} // namespace
} // namespace tovi
