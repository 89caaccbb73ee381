#pragma once

// Decodes what a session sends, the way a client does: parameter sets first, then access units
// of length-prefixed NAL units, one picture per frame message.

#include <memory>
#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi::testhost::testing {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    Bytes luma; // width × height, tightly packed (the low bytes of deeper samples)
    int format = -1;   // AVPixelFormat
    int transfer = -1; // AVColorTransferCharacteristic
};

class HevcDecoder {
public:
    HevcDecoder();
    ~HevcDecoder();

    void apply(const ParameterSets& sets) { sets_ = sets; }
    // One access unit; nothing when it does not decode into a picture.
    std::optional<DecodedPicture> decode(ByteView accessUnit);

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
    std::optional<ParameterSets> sets_;
};

} // namespace tovi::testhost::testing
