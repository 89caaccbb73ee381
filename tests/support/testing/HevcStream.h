#pragma once

// Splits an Annex B HEVC stream (as the encoders write it) into the form the host sends:
// parameter sets apart, and one access unit per picture with 4-byte NAL length prefixes.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tovi/core/AnnexB.h"
#include "tovi/core/BigEndian.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi::testing {

struct AccessUnit {
    Bytes data;
    bool keyframe = false;
};

struct HevcStream {
    ParameterSets sets;
    std::vector<AccessUnit> pictures;
};

inline HevcStream splitHevc(ByteView stream) {
    HevcStream out;
    out.sets.nalUnitHeaderLength = 4;
    bool haveSets = false;
    Bytes pending; // prefix units waiting for their picture's first slice
    AccessUnit current;
    bool open = false;
    auto append = [](Bytes& to, ByteView unit) {
        appendBigEndian(to, static_cast<std::uint32_t>(unit.size()));
        to.insert(to.end(), unit.begin(), unit.end());
    };
    for (const ByteView unit : AnnexB::units(stream)) {
        const int type = AnnexB::nalType(unit);
        if (type >= AnnexB::vps && type <= AnnexB::pps) { // VPS, SPS, PPS: kept once, never inside pictures
            if (!haveSets)
                out.sets.sets.emplace_back(unit.begin(), unit.end());
            continue;
        }
        if (!out.sets.sets.empty())
            haveSets = true;
        if (type < 32) {
            const bool firstSlice = unit.size() > 2 && (unit[2] & 0x80);
            if (firstSlice && open) {
                out.pictures.push_back(std::move(current));
                current = {};
            }
            if (firstSlice) {
                open = true;
                current.keyframe = AnnexB::isRandomAccess(type);
                current.data = std::move(pending);
                pending.clear();
            }
            append(current.data, unit);
        } else if (type != AnnexB::accessUnitDelimiter) { // drop access unit delimiters
            const bool suffix = type >= 36 && type <= 40 && type != 39; // end markers, filler, suffix SEI
            append(open && suffix ? current.data : pending, unit);
        }
    }
    if (open)
        out.pictures.push_back(std::move(current));
    return out;
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tovi::testing
