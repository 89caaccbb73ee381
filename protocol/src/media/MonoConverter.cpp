/*
 * Wraps a libswresample context that turns PCM of one fixed input format into 16-bit mono at a
 * chosen rate. make validates the format and opens the context, convert runs blocks through it,
 * and the destructor frees it. The context carries resampling state from one block to the next, so
 * blocks belong in stream order.
 */
#include "media/MonoConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace tovi::detail {

namespace {

AVSampleFormat sampleFormat(const ToviPCMFormat& format) {
    using T = ToviPCMFormat::SampleType;
    switch (format.sampleType) {
    case T::unsigned8: return format.interleaved ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_U8P;
    case T::signed16: return format.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    case T::signed32: return format.interleaved ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S32P;
    case T::float32: return format.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    }
    return AV_SAMPLE_FMT_NONE;
}

constexpr int maxPlanes = 8;

} // namespace

std::unique_ptr<MonoConverter> MonoConverter::make(const ToviPCMFormat& from, int rate) {
    // Written as a negation so that a NaN rate is refused too. The plane limit concerns planar
    // input only, because interleaved input uses one pointer for all its channels.
    if (!(from.sampleRate > 0) || from.sampleRate > std::numeric_limits<int>::max() || from.channels < 1 ||
        (!from.interleaved && from.channels > maxPlanes) || rate <= 0)
        return nullptr;
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, from.channels);
    av_channel_layout_default(&out, 1);
    SwrContext* made = nullptr;
    const int status = swr_alloc_set_opts2(&made, &out, AV_SAMPLE_FMT_S16, rate, &in, sampleFormat(from),
                                           static_cast<int>(std::lround(from.sampleRate)), 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (status < 0 || !made || swr_init(made) < 0) {
        // swr_free accepts a null context, so this covers a failed allocation as well as a failed
        // init.
        swr_free(&made);
        return nullptr;
    }
    return std::unique_ptr<MonoConverter>(new MonoConverter(from, made));
}

MonoConverter::~MonoConverter() { swr_free(&context_); }

std::optional<Bytes> MonoConverter::convert(ByteView samples, std::size_t frames, std::size_t capacity) {
    // Bytes of one channel: 480 frames of signed16 are 960, so stereo needs 1920 in either layout.
    const std::size_t planeBytes = frames * from_.bytesPerSample();
    if (frames < 1 || samples.size() < planeBytes * static_cast<std::size_t>(from_.channels) ||
        frames > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        capacity > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    Bytes out(capacity * 2);
    const std::uint8_t* planes[maxPlanes] = {};
    // Planar channels lie back to back in samples, each planeBytes long.
    if (from_.interleaved) planes[0] = samples.data();
    else
        for (int c = 0; c < from_.channels; ++c) planes[c] = samples.data() + c * planeBytes;
    std::uint8_t* outPlane = out.data();
    // Output that does not fit in capacity is kept inside the context and comes out in later
    // calls.
    const int produced = swr_convert(context_, &outPlane, static_cast<int>(capacity), planes, static_cast<int>(frames));
    if (produced < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(produced) * 2);
    return out;
}

} // namespace tovi::detail
