/*
 * Wraps decoded frames and converted images as pictures the renderer can draw. Each factory checks
 * that its input fits the layout and returns null if not, so later code can rely on plane order,
 * sample size and dimensions without testing them again.
 */
#include "video/VideoPicture.h"

#include "tovi/color/ToviColorPlanes.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tovi {

std::shared_ptr<VideoPicture> VideoPicture::planar(FramePtr frame, const VideoColor& color) {
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!format)
        return nullptr;
    const auto unsupported = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_BITSTREAM |
                             AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    if ((format->flags & unsupported) || !(format->flags & AV_PIX_FMT_FLAG_PLANAR) || format->nb_components < 3)
        return nullptr;
    const int depth = format->comp[0].depth;
    // Every component in its own plane, starting at its first byte, with one storage size.
    for (int i = 0; i < format->nb_components; ++i) {
        const AVComponentDescriptor& c = format->comp[i];
        // Takes yuv420p10, whose components each have a plane, depth 10 and step 2, but not NV12,
        // whose Cb and Cr share plane 1. The drawing code depends on this when it uploads plane i
        // as component i.
        if (c.plane != i || c.offset != 0 || c.shift != 0 || c.depth != depth || c.step != (depth > 8 ? 2 : 1))
            return nullptr;
    }
    if (depth < 8 || depth > 16)
        return nullptr;
    auto picture = std::make_shared<VideoPicture>();
    picture->layout = Layout::planar;
    picture->size = QSize(frame->width, frame->height);
    picture->color = color;
    picture->depth = depth;
    // Samples above 8 bits take two bytes, as the step check has ensured.
    picture->wide = depth > 8;
    picture->chromaShiftX = format->log2_chroma_w;
    picture->chromaShiftY = format->log2_chroma_h;
    picture->hasAlpha = format->nb_components == 4;
    picture->frame = std::move(frame);
    return picture;
}

std::shared_ptr<VideoPicture> VideoPicture::motion(FramePtr frame, int width, int height,
                                                   std::shared_ptr<ToviColorPlanes> planes) {
    if (!frame || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P))
        return nullptr;
    // The frame must stack three full planes: a 1920 x 1080 picture needs a 1920 x 3240 frame.
    if (frame->width != width || frame->height != 3 * height)
        return nullptr;
    auto picture = std::make_shared<VideoPicture>();
    picture->layout = Layout::motion;
    picture->size = QSize(width, height);
    picture->frame = std::move(frame);
    picture->planes = std::move(planes);
    return picture;
}

std::shared_ptr<VideoPicture> VideoPicture::converted(QImage image) {
    if (image.isNull())
        return nullptr;
    auto picture = std::make_shared<VideoPicture>();
    picture->layout = Layout::bgra;
    // Size and alpha are read before the image is moved away below.
    picture->size = image.size();
    picture->hasAlpha = image.hasAlphaChannel();
    picture->image = std::move(image);
    return picture;
}

} // namespace tovi
