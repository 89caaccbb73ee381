/*
 * Keeps the ink marks of one session in step with incoming packets. apply makes single changes to
 * an existing state and returns whether the packet was accepted, while fromSnapshot builds a fresh
 * state from a complete one; both hold the list to markLimit and admit only valid marks.
 */
#include "tovi/annotation/ToviAnnotations.h"

#include <algorithm>

namespace tovi {

bool ToviAnnotations::apply(const ToviAnnotationPacket& packet) {
    using Packet = ToviAnnotationPacket;
    return std::visit(
        [this](const auto& item) {
            using Case = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Case, Packet::Snapshot>) {
                // A snapshot replaces the whole state, so it goes through fromSnapshot.
                return false;
            } else {
                if (item.session != session) return false;
                if constexpr (std::is_same_v<Case, Packet::Draw>) {
                    if (!item.mark.isValid()) return false;
                    // A mark with a known id is replaced in place: it keeps its position in the
                    // list, and this works even when the list is full.
                    const auto found = std::ranges::find(marks, item.mark.id, &ToviInkMark::id);
                    if (found != marks.end()) {
                        *found = item.mark;
                        return true;
                    }
                    if (marks.size() >= markLimit) return false;
                    marks.push_back(item.mark);
                    return true;
                } else if constexpr (std::is_same_v<Case, Packet::Erase>) {
                    const auto found = std::ranges::find(marks, item.mark, &ToviInkMark::id);
                    if (found == marks.end()) return false;
                    marks.erase(found);
                    return true;
                } else {
                    marks.clear();
                    return true;
                }
            }
        },
        packet.value);
}

std::optional<ToviAnnotations> ToviAnnotations::fromSnapshot(const ToviAnnotationPacket::Snapshot& snapshot) {
    if (snapshot.marks.size() > markLimit) return std::nullopt;
    if (!std::ranges::all_of(snapshot.marks, &ToviInkMark::isValid)) return std::nullopt;
    return ToviAnnotations{snapshot.session, snapshot.marks};
}

} // namespace tovi
