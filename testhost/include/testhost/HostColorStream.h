#pragma once

// The host's full-colour stream: the synthetic desktop as ProRes 4444 pictures (BT.709, 10-bit
// 4:4:4, the sRGB transfer) with libavcodec's ProRes encoder, each ready to send as a
// `toviColorFrame` payload (16-bit big-endian width and height, then the frame). Every picture
// stands alone; a change of size reopens the encoder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "testhost/SyntheticDesktop.h"
#include "tovi/core/Bytes.h"

namespace tovi::testhost {

class HostColorStream {
public:
    // Nothing (and why) when libavcodec has no ProRes encoder.
    static std::unique_ptr<HostColorStream> open(std::string& error);
    ~HostColorStream();
    HostColorStream(const HostColorStream&) = delete;
    HostColorStream& operator=(const HostColorStream&) = delete;

    // The next picture of source `tint` at `wallClock`; nothing when the size is unusable or the
    // encoder fails.
    std::optional<Bytes> next(int width, int height, double wallClock, std::uint32_t tint);

private:
    struct Codec;
    HostColorStream();
    bool reopen(int width, int height);

    SyntheticDesktop desktop_;
    std::unique_ptr<Codec> codec_;
    std::uint64_t frameNumber_ = 0;
};

} // namespace tovi::testhost
