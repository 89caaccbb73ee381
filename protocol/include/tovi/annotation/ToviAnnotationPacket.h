#pragma once

#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "tovi/annotation/ToviInkMark.h"
#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"

namespace tovi {

// An annotation message, both directions: one JSON member named after the case, whose object
// holds the session as "_0" and the case's value as "_1".
struct ToviAnnotationPacket {
    // The whole drawing of the session.
    struct Snapshot {
        static constexpr std::string_view wireName = "snapshot";
        Uuid session;
        std::vector<ToviInkMark> marks;
        static constexpr auto wireFields() {
            return std::tuple{Wire::field("_0", &Snapshot::session), Wire::field("_1", &Snapshot::marks)};
        }
        bool operator==(const Snapshot&) const = default;
    };
    // Add the mark, or replace the mark with its id.
    struct Draw {
        static constexpr std::string_view wireName = "draw";
        Uuid session;
        ToviInkMark mark;
        static constexpr auto wireFields() {
            return std::tuple{Wire::field("_0", &Draw::session), Wire::field("_1", &Draw::mark)};
        }
        bool operator==(const Draw&) const = default;
    };
    // Remove the mark with this id.
    struct Erase {
        static constexpr std::string_view wireName = "erase";
        Uuid session;
        Uuid mark;
        static constexpr auto wireFields() {
            return std::tuple{Wire::field("_0", &Erase::session), Wire::field("_1", &Erase::mark)};
        }
        bool operator==(const Erase&) const = default;
    };
    // Remove every mark.
    struct Clear {
        static constexpr std::string_view wireName = "clear";
        Uuid session;
        static constexpr auto wireFields() { return std::tuple{Wire::field("_0", &Clear::session)}; }
        bool operator==(const Clear&) const = default;
    };

    std::variant<Snapshot, Draw, Erase, Clear> value;
    static constexpr auto wireValue = &ToviAnnotationPacket::value;
    bool operator==(const ToviAnnotationPacket&) const = default;
};

} // namespace tovi
