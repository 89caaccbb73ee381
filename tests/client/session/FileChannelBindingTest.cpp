// The file channel bound to the connection it came ready on: the answer, a second ready, a
// ready on a new connection, packets of other connections, the trust gate at home and the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "session/FileChannelBinding.h"
#include "support/FakeConnection.h"
#include "support/PortFixture.h"

namespace tovi {
namespace {

using testing::PortFixture;

// Feeds packets to a FileChannelBinding whose surroundings the test holds in its hands. A ready
// binds a channel to the connection that is current and is answered; later packets reach that
// channel only while the same connection is current, and a ready on another connection or a
// tear-down lets the channel go with a note. BindingWorld supplies the connection, the trust and
// the files-only flag through callbacks that read its fields at each call, so a test changes the
// situation by assigning a field.
ToviFileChannelPacket ready(std::optional<bool> chat) {
    ToviFileChannelPacket packet;
    packet.kind = ToviFileChannelPacket::Kind::ready;
    packet.supportsChat = chat;
    packet.supportsFolders = true;
    return packet;
}

// The callbacks capture this, so a world must stay where it was built and outlive its binding's
// use; it is not to be copied or moved.
struct BindingWorld {
    PortFixture fixture;
    ConnectionRef connection = std::make_shared<testing::FakeConnection>();
    bool trusted = true;
    bool filesOnly = false;
    bool wholeMessages = false; // the channel hands whole messages to the port
    std::vector<Bytes> messages;
    int filesOnlyReady = 0;
    // Has to stay the last member: make() reads the fixture and the flags above, which must be
    // initialised by then.
    std::shared_ptr<FileChannelBinding> binding = make();

    // Reads wholeMessages once, while building the port, so a test that sets the flag has to call
    // make() again. The other flags are read later, inside the callbacks.
    std::shared_ptr<FileChannelBinding> make() {
        auto port = fixture.port();
        port.currentConnection = [this] { return connection; };
        port.filesTrusted = [this] { return trusted; };
        if (wholeMessages) {
            port.sendMessage = [this](StreamMessageKind kind, Bytes message) {
                EXPECT_EQ(kind, StreamMessageKind::toviFile);
                messages.push_back(std::move(message));
            };
            // A fixed clock, so the time stamped into a message can be compared exactly.
            port.wallClock = [] { return 7.5; };
        }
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
    // The peer leaves its chat support unsaid, which the channel takes as no. The answer still
    // says yes to chat: it states this side's own capabilities and does not echo the peer's.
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
    // Held here so that the old channel can still be asked for its note after the binding has let
    // go of it.
    const auto first = w.binding->channel();
    // The binding is not told of the change; it finds out when it next asks for the current
    // connection.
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

TEST(FileChannelBinding, ATearDownEndsARunningTransferWithItsNote) {
    BindingWorld w;
    w.binding->receive(ready(true));
    const auto channel = w.binding->channel();
    ToviFileChannelPacket offer;
    offer.kind = ToviFileChannelPacket::Kind::offer;
    offer.id = Uuid::random();
    offer.name = "a.txt";
    offer.size = 1;
    w.binding->receive(offer);
    // Proves that the offer took the channel out of idle. Without this the idle check after the
    // tear-down would pass even if nothing had been ended.
    ASSERT_NE(channel->state().phase, ToviFileChannel::Phase::idle);
    w.binding->tornDown();
    EXPECT_FALSE(w.binding->channel());
    EXPECT_EQ(channel->state().phase, ToviFileChannel::Phase::idle);
    EXPECT_EQ(channel->state().note, std::string(FileChannelBinding::endedNote));
}

TEST(FileChannelBinding, FilesOnlySessionsCompleteAndUntrustedOnesCarryNothing) {
    BindingWorld w;
    w.filesOnly = true;
    w.binding->receive(ready(true));
    EXPECT_EQ(w.filesOnlyReady, 1);
    EXPECT_TRUE(w.binding->channel()->state().filesOnly);

    BindingWorld open;
    // Set after the binding was made, which is early enough as trust is asked for through the
    // callback. The untrusted ready gets neither a channel nor an answer.
    open.trusted = false;
    open.binding->receive(ready(true));
    EXPECT_FALSE(open.binding->channel());
    EXPECT_TRUE(open.fixture.sent.empty());
}

TEST(FileChannelBinding, TheChannelSendsWholeStampedMessagesAndTakesChunksUndecoded) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tovi-binding-XXXXXX";
    const std::filesystem::path into = ::mkdtemp(pattern);
    BindingWorld w;
    w.wholeMessages = true;
    // The binding made with the world was built while wholeMessages was false, so it is replaced
    // before the first packet.
    w.binding = w.make();
    w.binding->receive(ready(true));
    ASSERT_TRUE(w.binding->channel());
    const auto id = Uuid::random();
    ToviFileChannelPacket offer(ToviFileChannelPacket::Kind::offer, id);
    offer.name = "a.bin";
    // One full chunk of 131072 bytes and a short last one of 100, so the transfer takes two
    // chunks.
    offer.size = 131072 + 100;
    w.binding->receive(offer);
    w.binding->channel()->accept(into);

    // What the channel asked for, read back from the last whole message.
    const auto lastAsked = [&]() -> std::optional<std::int64_t> {
        if (w.messages.empty()) return std::nullopt;
        const auto& message = w.messages.back();
        const auto header = StreamMessage::parseHeader(ByteView(message).first(StreamMessage::headerLength));
        EXPECT_TRUE(header && header->kind == StreamMessageKind::toviFile && header->timestamp == 7.5);
        auto packet = ToviFileChannelPacket::decode(ByteView(message).subspan(StreamMessage::headerLength));
        // Gives nothing when the last message is not a request for the next chunk, so the
        // comparisons below fail instead of reading an offset that means something else.
        if (!packet || packet->kind != ToviFileChannelPacket::Kind::next) return std::nullopt;
        return packet->offset;
    };
    const auto chunk = [&](std::int64_t offset, std::size_t length) {
        ToviFileChannelPacket packet(ToviFileChannelPacket::Kind::chunk, id);
        packet.offset = offset;
        // The fill depends on the offset: 0 for the first chunk and 131072 % 251 = 50 for the
        // second, so the two differ.
        packet.bytes = Bytes(length, static_cast<std::uint8_t>(offset % 251));
        return *ToviFileChannelPacket::Incoming::read(packet.encoded());
    };
    // Accepting asks for offset 0 by itself. After that each request names the bytes received so
    // far, so the first full chunk leads to 131072.
    EXPECT_EQ(lastAsked(), 0);
    w.binding->receive(chunk(0, 131072));
    EXPECT_EQ(lastAsked(), 131072);

    // A chunk of another connection never reaches the channel.
    const auto bound = w.connection;
    w.connection = std::make_shared<testing::FakeConnection>();
    // The count is taken before the chunk is delivered, so an unwanted request would show as one
    // message more.
    const auto sent = w.messages.size();
    w.binding->receive(chunk(131072, 100));
    EXPECT_EQ(w.messages.size(), sent);
    EXPECT_EQ(w.binding->channel()->state().count, 131072);

    // Making the bound connection current again is enough, with no second ready. The chunk that
    // was ignored is sent again at the same offset and completes the file.
    w.connection = bound;
    w.binding->receive(chunk(131072, 100));
    EXPECT_EQ(w.binding->channel()->state().note, "已儲存 a.bin");
    EXPECT_EQ(std::filesystem::file_size(into / "a.bin"), 131072u + 100u);
    std::filesystem::remove_all(into);
}

} // namespace
} // namespace tovi
