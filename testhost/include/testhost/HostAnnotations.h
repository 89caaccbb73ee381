#pragma once

// The host's live annotation session, as a Mac keeps one: opened with a snapshot of its marks;
// every draw, erase and clear a client sends for it is applied and sent back, so each side shows
// what the Mac holds; the host may draw marks of its own. One per host session.

#include <optional>
#include <vector>

#include "tovi/annotation/ToviAnnotations.h"

namespace tovi::testhost {

class HostAnnotations {
public:
    // A new annotation session (a fresh id unless one is given) holding `marks`: the snapshot to send.
    ToviAnnotationPacket open(std::vector<ToviInkMark> marks, std::optional<Uuid> session = std::nullopt);
    // A client's packet: what to send back once it changed the open session; nothing when no
    // session is open, it names another session or it changes nothing (an invalid or 65th mark).
    std::optional<ToviAnnotationPacket> fromClient(const ToviAnnotationPacket& packet);
    // The host draws (or redraws) a mark of its own in the open session.
    std::optional<ToviAnnotationPacket> draw(const ToviInkMark& mark);

    const std::optional<ToviAnnotations>& state() const { return state_; }

private:
    std::optional<ToviAnnotations> state_;
};

} // namespace tovi::testhost
