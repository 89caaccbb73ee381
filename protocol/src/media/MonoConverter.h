#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/media/CallMedia.h"

struct SwrContext;

namespace tovi::detail {

// Sound of one input format turned into signed 16-bit little-endian mono at one rate. Not
// thread-safe: one caller at a time.
class MonoConverter {
public:
    // Nothing when the formats cannot be converted.
    static std::unique_ptr<MonoConverter> make(const ToviPCMFormat& from, int rate);
    ~MonoConverter();
    MonoConverter(const MonoConverter&) = delete;
    MonoConverter& operator=(const MonoConverter&) = delete;

    const ToviPCMFormat& from() const { return from_; }

    // Converts `frames` frames of `samples` (laid out as `from()` says) into at most `capacity`
    // output samples; the bytes made, or nothing when the conversion failed.
    std::optional<Bytes> convert(ByteView samples, std::size_t frames, std::size_t capacity);

private:
    MonoConverter(const ToviPCMFormat& from, SwrContext* context) : from_(from), context_(context) {}
    ToviPCMFormat from_;
    SwrContext* context_;
};

} // namespace tovi::detail
