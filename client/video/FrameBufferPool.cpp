#include "video/FrameBufferPool.h"

#include "video/SpreadWork.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace tovi {

namespace {

constexpr int strideAlign = 64; // the widest SIMD the decoder's row code may use
constexpr std::size_t tailPadding = 16 + strideAlign; // reads past a plane's last row
// A picture this large is touched on a thread of its own (a 1080p 4:2:0 picture, 3 MB, is not
// worth a thread).
constexpr std::size_t threadedBytes = 8u << 20;
// Pictures larger than 2160p 4:4:4 at 16 bits (a size the parameter sets alone declare) are not
// made ahead: a host's sets should not cost four such pictures before it sends one.
constexpr std::size_t preparedBytes = 64u << 20;
// Formats these buffers are not laid out for.
constexpr auto foreign = AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM;

} // namespace

FrameBufferPool::~FrameBufferPool() { release(); }

void FrameBufferPool::release() {
    for (auto*& plane : planes_)
        av_buffer_pool_uninit(&plane); // buffers still held return to nothing and are freed
    planeSizes_ = {};
    format_ = -1;
}

void FrameBufferPool::install(AVCodecContext* context) {
    context->opaque = this;
    context->get_buffer2 = &FrameBufferPool::getBuffer;
}

int FrameBufferPool::buffersMade() const {
    std::lock_guard lock(mutex_);
    return made_;
}

AVBufferRef* FrameBufferPool::allocate(void* opaque, size_t size) {
    auto* self = static_cast<FrameBufferPool*>(opaque);
    // Not zeroed: a new buffer's pages stay untouched until the decoder writes them.
    auto* data = static_cast<std::uint8_t*>(av_malloc(size));
    if (!data)
        return nullptr;
    AVBufferRef* buffer = av_buffer_create(data, size, av_buffer_default_free, nullptr, 0);
    if (!buffer) {
        av_free(data);
        return nullptr;
    }
    ++self->made_; // called inside getBuffer, under the lock
    return buffer;
}

bool FrameBufferPool::layOut(AVCodecContext* context, int pictureFormat, int pictureWidth, int pictureHeight) {
    release();
    const auto format = static_cast<AVPixelFormat>(pictureFormat);
    int width = pictureWidth, height = pictureHeight;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, align);
    // Widen the rows until every plane's row length suits both the decoder and SIMD (a plane's
    // rows are not padded one by one: some code expects the chroma rows a fixed part of luma's).
    int linesize[4] = {};
    for (int attempt = 0;; ++attempt) {
        if (attempt == 16 || av_image_fill_linesizes(linesize, format, width) < 0)
            return false;
        bool aligned = true;
        for (int i = 0; i < 4; ++i)
            aligned = aligned && linesize[i] % std::max(strideAlign, std::max(align[i], 1)) == 0;
        if (aligned)
            break;
        width += width & ~(width - 1); // the lowest set bit: doubles the alignment reached
    }
    ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, height, strides) < 0)
        return false;
    for (int i = 0; i < 4; ++i) {
        linesize_[static_cast<std::size_t>(i)] = linesize[i];
        planeSizes_[static_cast<std::size_t>(i)] = sizes[i] ? sizes[i] + tailPadding : 0;
        if (sizes[i] == 0)
            continue;
        planes_[static_cast<std::size_t>(i)] =
            av_buffer_pool_init2(sizes[i] + tailPadding, this, &FrameBufferPool::allocate, nullptr);
        if (!planes_[static_cast<std::size_t>(i)]) {
            release();
            return false;
        }
    }
    format_ = pictureFormat;
    width_ = pictureWidth;
    height_ = pictureHeight;
    return true;
}

void FrameBufferPool::prepare(AVCodecContext* context, int pictures) {
    // The size the decoder asks its buffers for: the coded size, which may exceed the shown one.
    const int width = std::max(context->width, context->coded_width);
    const int height = std::max(context->height, context->coded_height);
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(context->pix_fmt);
    if (!format || (format->flags & foreign) || width <= 0 || height <= 0 || pictures <= 0)
        return;
    std::vector<std::vector<AVBufferRef*>> made(static_cast<std::size_t>(pictures));
    std::size_t bytes = 0; // of one picture
    {
        std::lock_guard lock(mutex_);
        if (!layOut(context, context->pix_fmt, width, height))
            return;
        for (const std::size_t size : planeSizes_)
            bytes += size;
        if (bytes > preparedBytes)
            return; // made as pictures need them, as libavcodec would
        for (auto& picture : made)
            for (AVBufferPool* plane : planes_)
                if (plane)
                    if (AVBufferRef* buffer = av_buffer_pool_get(plane))
                        picture.push_back(buffer);
    }
    auto touch = [](const std::vector<AVBufferRef*>& picture) {
        for (AVBufferRef* buffer : picture)
            std::memset(buffer->data, 0, buffer->size);
    };
    const auto each = [&](int i) { touch(made[static_cast<std::size_t>(i)]); };
    if (bytes >= threadedBytes)
        spreadOverThreads(static_cast<int>(made.size()), each);
    else
        for (int i = 0; i < static_cast<int>(made.size()); ++i)
            each(i);
    for (auto& picture : made)
        for (AVBufferRef* buffer : picture)
            av_buffer_unref(&buffer); // back into the pool, touched
}

int FrameBufferPool::getBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    auto* self = static_cast<FrameBufferPool*>(context->opaque);
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!self || !format || (format->flags & foreign) || frame->width <= 0 || frame->height <= 0 ||
        !(context->codec->capabilities & AV_CODEC_CAP_DR1))
        return avcodec_default_get_buffer2(context, frame, flags);
    std::lock_guard lock(self->mutex_);
    if ((frame->format != self->format_ || frame->width != self->width_ || frame->height != self->height_) &&
        !self->layOut(context, frame->format, frame->width, frame->height))
        return avcodec_default_get_buffer2(context, frame, flags);
    for (std::size_t i = 0; i < self->planes_.size() && self->planes_[i]; ++i) {
        frame->buf[i] = av_buffer_pool_get(self->planes_[i]);
        if (!frame->buf[i]) {
            for (std::size_t j = 0; j < i; ++j) {
                av_buffer_unref(&frame->buf[j]);
                frame->data[j] = nullptr;
            }
            return AVERROR(ENOMEM);
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = self->linesize_[i];
    }
    frame->extended_data = frame->data;
    return 0;
}

} // namespace tovi
