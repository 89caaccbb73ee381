/*
 * Packets arrive through the two `receive` overloads, and what happens to them depends on whether
 * the port's current connection is the one remembered in `bound_`. A `ready` from an unbound
 * connection builds a new channel, lets the context prepare it and answers with this side's own
 * `ready`; other packets pass only to a channel bound to the current connection. The channel sends
 * through closures that check the connection again at each call.
 */
#include "session/FileChannelBinding.h"

#include "tovi/media/ToviCallEndpoint.h"

namespace tovi {

bool FileChannelBinding::boundToCurrent() const {
    auto connection = port_.currentConnection();
    return connection && port_.filesTrusted() && !bound_.expired() && bound_.lock() == connection;
}

void FileChannelBinding::receive(const ToviFileChannelPacket::Incoming& incoming) {
    // Only a `ready` is decoded whole here, because it may have to create the channel; the rest
    // stays undecoded.
    if (incoming.packet().kind == ToviFileChannelPacket::Kind::ready) {
        if (auto packet = incoming.whole()) receive(*packet);
        return;
    }
    if (boundToCurrent() && channel_) channel_->receive(incoming);
}

void FileChannelBinding::receive(const ToviFileChannelPacket& packet) {
    auto connection = port_.currentConnection();
    if (!connection || !port_.filesTrusted()) return;
    const bool boundHere = !bound_.expired() && bound_.lock() == connection;
    // A repeated `ready` on the bound connection goes to the existing channel, so it does not
    // restart a running transfer.
    if (packet.kind != ToviFileChannelPacket::Kind::ready || boundHere) {
        if (boundHere && channel_) channel_->receive(packet);
        return;
    }
    if (channel_) endChannel(std::string(switchedNote));
    bound_ = connection;
    std::weak_ptr<FileChannelBinding> weak = weak_from_this();
    std::weak_ptr<SessionConnection> weakConnection = connection;
    // The channel is owned by this object, so a strong capture would form a cycle. A replaced
    // channel keeps its old connection here, and whatever it still sends is dropped instead of
    // reaching the new one.
    auto send = [weak, weakConnection](const ToviFileChannelPacket& out) {
        auto self = weak.lock();
        auto connection = weakConnection.lock();
        if (!self || !connection || connection != self->port_.currentConnection()) return;
        self->port_.send(StreamMessageKind::toviFile, out.encoded());
    };
    channel_ = std::make_shared<ToviFileChannel>(context_.peerName(), packet.supportsChat.value_or(false),
                                                 packet.supportsFolders.value_or(false),
                                                 packet.supportsBatches.value_or(false), context_.filesOnly(),
                                                 std::move(send));
    if (port_.sendMessage) {
        // Whole messages: the channel reads and encodes the next chunk while the Mac asks for it.
        channel_->setMessageSend(
            [weak, weakConnection](Bytes message) {
                auto self = weak.lock();
                auto connection = weakConnection.lock();
                if (!self || !connection || connection != self->port_.currentConnection()) return;
                self->port_.sendMessage(StreamMessageKind::toviFile, std::move(message));
            },
            port_.wallClock);
    }
    context_.prepare(*channel_);
    changed();
    if (context_.filesOnly()) context_.filesOnlyReady();
    // The answer goes out last, when the channel that will take the Mac's next packets is in
    // place.
    ToviFileChannelPacket ready;
    ready.kind = ToviFileChannelPacket::Kind::ready;
    ready.supportsChat = true;
    ready.supportsFolders = true;
    ready.supportsBatches = true;
    port_.send(StreamMessageKind::toviFile, ready.encoded());
}

void FileChannelBinding::endChannel(const std::string& note) {
    // Moved out first, so `channel()` is already empty while the call closes and the transfer
    // finishes. The caller must have checked that a channel exists.
    auto old = std::move(channel_);
    if (auto call = old->call()) call->close();
    old->finish(note, false);
}

void FileChannelBinding::tornDown() {
    if (channel_) endChannel(std::string(endedNote));
    bound_.reset();
    changed();
}

} // namespace tovi
