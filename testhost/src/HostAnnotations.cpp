/*
 * Keeps the host's copy of an annotation session and decides which packets are passed on. `open`
 * must come first; until then packets and the host's own marks are refused.
 */
#include "testhost/HostAnnotations.h"

namespace tovi::testhost {

ToviAnnotationPacket HostAnnotations::open(std::vector<ToviInkMark> marks, std::optional<Uuid> session) {
    ToviAnnotationPacket::Snapshot snapshot{session.value_or(Uuid::random()), std::move(marks)};
    // Built from the snapshot before it is moved into the packet.
    state_ = ToviAnnotations{snapshot.session, snapshot.marks};
    return ToviAnnotationPacket{std::move(snapshot)};
}

std::optional<ToviAnnotationPacket> HostAnnotations::fromClient(const ToviAnnotationPacket& packet) {
    if (!state_ || std::holds_alternative<ToviAnnotationPacket::Snapshot>(packet.value)) return std::nullopt;
    if (!state_->apply(packet)) return std::nullopt;
    return packet;
}

std::optional<ToviAnnotationPacket> HostAnnotations::draw(const ToviInkMark& mark) {
    if (!state_) return std::nullopt;
    // Takes the same path as a client's mark, so a mark the state refuses is not sent.
    return fromClient(ToviAnnotationPacket{ToviAnnotationPacket::Draw{state_->session, mark}});
}

} // namespace tovi::testhost
