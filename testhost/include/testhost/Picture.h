#pragma once

#include <cstdint>

#include "tovi/core/Bytes.h"

namespace tovi::testhost {

// One 8-bit 4:2:0 picture; planes are tightly packed (stride = plane width). Width and height are even.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes y; // width × height
    Bytes u; // width/2 × height/2
    Bytes v;

    void resize(int w, int h) {
        width = w;
        height = h;
        y.assign(static_cast<std::size_t>(w) * h, 0);
        u.assign(static_cast<std::size_t>(w / 2) * (h / 2), 128);
        v.assign(u.size(), 128);
    }
};

} // namespace tovi::testhost
