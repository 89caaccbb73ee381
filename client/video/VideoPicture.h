#pragma once

#include <memory>

#include <QImage>
#include <QSize>

#include "tovi/core/Scheduler.h"
#include "video/VideoColor.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace tovi {

class ToviColorPlanes;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// One picture ready to be drawn. It keeps the decoder's frame (no copy) until the renderer has
// uploaded it and nobody needs it for a snapshot.
struct VideoPicture {
    enum class Layout {
        planar, // Y, Cb, Cr (and alpha) planes, 8 or 16 bits per sample
        motion, // 8-bit luma w x 3h holding the green, red and blue planes of a w x h picture
        bgra,   // a converted image
    };

    Layout layout = Layout::planar;
    QSize size;             // the picture as shown
    VideoColor color;       // planar only
    int depth = 8;          // significant bits per sample (planar)
    bool wide = false;      // samples stored in 16 bits
    int chromaShiftX = 0;   // log2 of the horizontal chroma subsampling
    int chromaShiftY = 0;
    bool hasAlpha = false;
    FramePtr frame;         // planar and motion
    std::shared_ptr<ToviColorPlanes> planes; // motion: unpacks the picture where an image is needed
    QImage image;           // bgra
    Seconds receivedAt{0};  // when the sink was called with the compressed picture
    Seconds startedAt{0};   // when its decode started
    Seconds decodeTime{0};  // spent inside the decoder
    Seconds handedAt{0};    // when it went into the slot

    // A planar picture of a decoded frame; nothing for formats the drawing path does not take
    // (packed, RGB, big-endian, palette, or fewer than three planes).
    static std::shared_ptr<VideoPicture> planar(FramePtr frame, const VideoColor& color);
    // A motion picture; nothing unless the frame is 8-bit 4:2:0 and exactly width x 3·height.
    static std::shared_ptr<VideoPicture> motion(FramePtr frame, int width, int height,
                                                std::shared_ptr<ToviColorPlanes> planes);
    static std::shared_ptr<VideoPicture> converted(QImage image);
};

using PictureRef = std::shared_ptr<const VideoPicture>;

} // namespace tovi
