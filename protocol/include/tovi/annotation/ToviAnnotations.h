#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tovi/annotation/ToviAnnotationPacket.h"
#include "tovi/annotation/ToviInkMark.h"
#include "tovi/core/Uuid.h"

namespace tovi {

// The marks of one annotation session, in the order they were first drawn.
struct ToviAnnotations {
    static constexpr std::size_t markLimit = 64;

    Uuid session;
    std::vector<ToviInkMark> marks;

    // Applies a draw, erase or clear of this session in place; true when a mark was added,
    // replaced or removed or the list was cleared. A snapshot is never applied here (see
    // `fromSnapshot`); a packet of another session, an invalid mark or a 65th mark changes nothing.
    bool apply(const ToviAnnotationPacket& packet);

    // The state a received snapshot stands for: at most 64 marks, every one valid, or nothing and
    // the receiver keeps what it has. The snapshot's session becomes the state's.
    static std::optional<ToviAnnotations> fromSnapshot(const ToviAnnotationPacket::Snapshot& snapshot);

    bool operator==(const ToviAnnotations&) const = default;
};

} // namespace tovi
