#pragma once

namespace tovi {

// A plain 2-D position: picture fractions for the pointer rules, view points for the gesture
// recogniser (each rule says which).
struct InputPoint {
    double x = 0;
    double y = 0;
    bool operator==(const InputPoint&) const = default;
};

} // namespace tovi
