#pragma once

#include <array>
#include <memory>

#include <QSGGeometryNode>

#include "video/VideoPicture.h"

class QRhi;

namespace tovi {

class PlaneTexture;
class VideoMaterial;

// The scene-graph node that draws a picture's planes as textures and converts them in the
// fragment shader. Lives on the render thread; `setPicture` runs in the item's paint-node update.
class VideoNode final : public QSGGeometryNode {
public:
    VideoNode();
    ~VideoNode() override;

    // True when this RHI can take the picture's textures; otherwise the caller converts on the CPU.
    static bool canDraw(QRhi* rhi, const VideoPicture& picture);

    // Uploads the picture on the next frame; the picture is kept until a newer one replaces it.
    // False when a texture could not be made.
    bool setPicture(QRhi* rhi, PictureRef picture);
    void setRect(const QRectF& rect);

private:
    QSGGeometry geometry_;
    VideoMaterial* material_;
    QRectF rect_;
};

} // namespace tovi
