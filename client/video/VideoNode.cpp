/*
 * Draws one picture as a textured rectangle in the Qt scene graph. Setting a picture points the
 * plane textures at its memory and, when the format changed, works out the fragment program and
 * colour matrix anew. Nothing reaches the GPU at that moment: when the renderer later asks the
 * material's shader for its textures, each marked plane records its upload, and the uniforms are
 * copied out with the current transform and opacity. Each plane holds a reference to the picture
 * whose bytes it points at, so that memory outlives the gap between the two steps.
 */
#include "video/VideoNode.h"

#include <optional>

#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTexture>
#include <QtGui/private/qrhi_p.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "video/VideoColor.h"

namespace tovi {

// One plane of a picture as an RHI texture. The picture's memory is uploaded straight from the
// decoder's frame (no copy); the frame stays referenced until the next picture replaces it, by
// which time the frame that uploaded it has been submitted.
class PlaneTexture final : public QSGTexture {
public:
    // Between the start and end of an RHI frame, `deleteLater` keeps the texture until that frame
    // is recorded, so commands already recorded with it stay valid.
    ~PlaneTexture() override {
        if (texture_)
            texture_->deleteLater();
    }

    qint64 comparisonKey() const override { return qint64(quintptr(texture_)); }
    QRhiTexture* rhiTexture() const override { return texture_; }
    QSize textureSize() const override { return size_; }
    bool hasAlphaChannel() const override { return false; }
    bool hasMipmaps() const override { return false; }

    // Notes where a plane's bytes are and leaves the upload to `commitTextureOperations`. `data`
    // must stay valid for as long as `keep` is held. On failure the texture is null, so the commit
    // does nothing and the next call tries to make it again.
    bool setPlane(QRhi* rhi, QRhiTexture::Format format, QSize size, const std::uint8_t* data, int stride,
                  int bytesPerPixel, PictureRef keep) {
        // The GPU texture is reused while size and format stay the same, so a running stream
        // allocates nothing per picture.
        if (!texture_ || size != size_ || format != format_) {
            if (texture_)
                texture_->deleteLater();
            texture_ = rhi->newTexture(format, size, 1, {});
            if (!texture_->create()) {
                delete texture_;
                texture_ = nullptr;
                return false;
            }
            size_ = size;
            format_ = format;
        }
        data_ = data;
        stride_ = stride;
        bytesPerPixel_ = bytesPerPixel;
        keep_ = std::move(keep);
        dirty_ = true;
        return true;
    }

    void commitTextureOperations(QRhi*, QRhiResourceUpdateBatch* updates) override {
        // One upload per `setPlane`: redrawing the same picture uses the texture as it is.
        if (!dirty_ || !texture_)
            return;
        dirty_ = false;
        // The last row counts without its padding, because the buffer need not extend to a full
        // stride there. A 1920 x 1080 plane of 8-bit samples with stride 1984 gives 1984 * 1079 +
        // 1920 = 2142656 bytes.
        const auto bytes = static_cast<qsizetype>(stride_) * (size_.height() - 1) + size_.width() * bytesPerPixel_;
        QRhiTextureSubresourceUploadDescription plane(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data_), bytes));
        // Decoder rows are usually padded, so the stride has to be given; otherwise the rows would
        // be read as tightly packed and the image would shear.
        plane.setDataStride(static_cast<quint32>(stride_));
        updates->uploadTexture(texture_, QRhiTextureUploadDescription(QRhiTextureUploadEntry(0, 0, plane)));
    }

private:
    QRhiTexture* texture_ = nullptr;
    QRhiTexture::Format format_ = QRhiTexture::UnknownFormat;
    QSize size_;
    const std::uint8_t* data_ = nullptr;
    int stride_ = 0;
    int bytesPerPixel_ = 1;
    PictureRef keep_;
    bool dirty_ = false;
};

namespace {

// Copied byte for byte into the shader's uniform buffer, so the order and offsets of the fields
// must match the uniform block there: two matrices of 64 bytes, then opacity at 128 and the row
// count at 132.
struct Uniforms {
    float matrix[16];
    float colorMatrix[16]; // column-major
    float opacity;
    float motionRows;
};
static_assert(offsetof(Uniforms, opacity) == 128 && sizeof(Uniforms) == 136);

// The fragment programs the build makes from shaders/video.frag, one per layout and transfer.
enum class Program : int { motion, rgba, planar }; // planar + transfer * 4 + (2020 ? 2 : 0) + (alpha ? 1 : 0)
constexpr int programCount = 2 + 12;

// Numbers the program from the picture's format; `programName` takes the same number apart again.
// Transfer 1 with BT.2020 primaries and no alpha gives 2 + 4 + 2 + 0 = 8. The highest, transfer 2
// with both, is 13, the last index below `programCount`.
int programOf(const VideoPicture& picture) {
    switch (picture.layout) {
    case VideoPicture::Layout::motion:
        return static_cast<int>(Program::motion);
    case VideoPicture::Layout::bgra:
        return static_cast<int>(Program::rgba);
    case VideoPicture::Layout::planar:
        break;
    }
    return static_cast<int>(Program::planar) + static_cast<int>(picture.color.transfer) * 4 +
           (picture.color.bt2020Primaries ? 2 : 0) + (picture.hasAlpha ? 1 : 0);
}

// Names the compiled shader file for a number from `programOf`. Program 8 leaves 6 after the two
// single programs: 6 / 4 picks "pq", bit 2 adds "_2020" and bit 1 is clear, so the name is
// "pq_2020".
QString programName(int program) {
    if (program == static_cast<int>(Program::motion))
        return QStringLiteral("motion");
    if (program == static_cast<int>(Program::rgba))
        return QStringLiteral("rgba");
    const int planar = program - static_cast<int>(Program::planar);
    // The order must follow the numeric values of the colour's transfer enum, since `programOf`
    // multiplies that value by 4.
    static const char* transfers[] = {"sdr", "pq", "hlg"};
    return QString::fromLatin1(transfers[planar / 4]) + (planar & 2 ? QStringLiteral("_2020") : QStringLiteral("_709")) +
           (planar & 1 ? QStringLiteral("_alpha") : QString());
}

// What the format of a picture fixes for drawing it; the program, the colour matrix and the
// plane sizes are worked out again only when this changes.
struct PictureFormat {
    VideoPicture::Layout layout = VideoPicture::Layout::planar;
    // `coded` is the decoded frame's size, which for a motion picture is three times as high as
    // `size`; it stays unset for a picture without a frame.
    QSize size, coded;
    VideoColor color;
    int depth = 0;
    bool wide = false;
    int chromaShiftX = 0, chromaShiftY = 0;
    bool hasAlpha = false;
    bool operator==(const PictureFormat&) const = default;

    static PictureFormat of(const VideoPicture& p) {
        PictureFormat f{p.layout, p.size, {}, p.color, p.depth, p.wide, p.chromaShiftX, p.chromaShiftY, p.hasAlpha};
        if (p.frame)
            f.coded = QSize(p.frame->width, p.frame->height);
        return f;
    }
};

} // namespace

class VideoMaterial final : public QSGMaterial {
public:
    VideoMaterial() { setFlag(Blending, false); }

    // One type per program, shared by all materials: the renderer keeps its shaders by type, so
    // two programs under one type would be drawn with the same shader.
    QSGMaterialType* type() const override {
        static std::array<QSGMaterialType, programCount> types;
        return &types[static_cast<std::size_t>(program)];
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    // Two materials never compare equal, because each has its own textures; the address merely
    // gives the renderer a stable order.
    int compare(const QSGMaterial* other) const override { return this == other ? 0 : (this < other ? -1 : 1); }

    std::array<PlaneTexture, 4> planes;
    int planeCount = 0;
    int program = static_cast<int>(Program::planar);
    // Empty before the first picture and after a failed one, which makes the next `setPicture`
    // work everything out again.
    std::optional<PictureFormat> format;
    Uniforms values{};
};

class VideoMaterialShader final : public QSGMaterialShader {
public:
    explicit VideoMaterialShader(int program) {
        setShaderFileName(VertexStage, QStringLiteral(":/tovi/video/shaders/video.vert.qsb"));
        setShaderFileName(FragmentStage,
                          QStringLiteral(":/tovi/video/shaders/video_%1.frag.qsb").arg(programName(program)));
    }

    bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial*) override {
        auto* material = static_cast<VideoMaterial*>(newMaterial);
        QByteArray* buffer = state.uniformData();
        // A copy, so the per-draw transform and opacity do not end up in the values that
        // `setPicture` prepares.
        Uniforms values = material->values;
        const QMatrix4x4 combined = state.combinedMatrix();
        std::memcpy(values.matrix, combined.constData(), sizeof values.matrix);
        values.opacity = state.opacity();
        if (buffer->size() < static_cast<qsizetype>(sizeof values))
            return false;
        std::memcpy(buffer->data(), &values, sizeof values);
        return true;
    }

    void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* newMaterial,
                            QSGMaterial*) override {
        auto* material = static_cast<VideoMaterial*>(newMaterial);
        // Binding 1 is plane 0. A binding beyond the planes in use leaves the renderer's texture
        // pointer untouched.
        const int index = binding - 1;
        if (index < 0 || index >= material->planeCount)
            return;
        PlaneTexture& plane = material->planes[static_cast<std::size_t>(index)];
        // The upload is recorded here because the render state offers the RHI's update batch,
        // which `setPicture` does not have.
        plane.commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = &plane;
    }
};

QSGMaterialShader* VideoMaterial::createShader(QSGRendererInterface::RenderMode) const {
    return new VideoMaterialShader(program);
}

namespace {

// Both formats read as 0 to 1 over the full storage range, so a 10-bit sample kept in the low bits
// of an R16 texel reaches just 1023 / 65535. The colour matrix has to make up for that.
QRhiTexture::Format planeFormat(bool wide) { return wide ? QRhiTexture::R16 : QRhiTexture::R8; }

} // namespace

// Four vertices make the rectangle as a triangle strip. The geometry is a member and must not be
// flagged as owned; the material is on the heap, so the node is told to delete it.
VideoNode::VideoNode()
    : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4), material_(new VideoMaterial) {
    setGeometry(&geometry_);
    setMaterial(material_);
    setFlag(OwnsMaterial);
}

VideoNode::~VideoNode() = default;

// Checks the one format the layout's textures need. A converted image goes up as plain RGBA8 and
// needs no test.
bool VideoNode::canDraw(QRhi* rhi, const VideoPicture& picture) {
    if (!rhi)
        return false;
    switch (picture.layout) {
    case VideoPicture::Layout::planar:
        return rhi->isTextureFormatSupported(planeFormat(picture.wide));
    case VideoPicture::Layout::motion:
        return rhi->isTextureFormatSupported(QRhiTexture::R8);
    case VideoPicture::Layout::bgra:
        return true;
    }
    return false;
}

// Requires a picture, with a frame unless it is a converted image. Format-dependent values are
// rebuilt when the format differs from the last one, while the plane pointers are renewed for each
// picture.
bool VideoNode::setPicture(QRhi* rhi, PictureRef picture) {
    VideoMaterial& m = *material_;
    Uniforms& u = m.values;
    const PictureFormat format = PictureFormat::of(*picture);
    const bool formatChanged = m.format != format;
    if (formatChanged) {
        // Everything the format fixes, once per format: the program, the colour matrix, the planes.
        m.format = format;
        m.program = programOf(*picture);
        u = Uniforms{};
        if (picture->layout == VideoPicture::Layout::planar) {
            const double storageMaximum = picture->wide ? 65535.0 : 255.0;
            const ColorMatrix c = yuvToRgb(picture->color, picture->depth, storageMaximum);
            // The source is three rows of four, stored by row, and the uniform is stored by
            // column: the offset of row 0, element 3 of the source, lands at index 12.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 4; ++col)
                    u.colorMatrix[col * 4 + row] = c[static_cast<std::size_t>(row * 4 + col)];
            // The corner the 3 x 4 matrix leaves free carries the factor that stretches a raw
            // sample to 0 to 1: 1 for 8 bits, 65535 / 1023 or about 64.06 for 10 bits.
            u.colorMatrix[15] = static_cast<float>(storageMaximum / (std::ldexp(1.0, picture->depth) - 1.0));
            m.planeCount = picture->hasAlpha ? 4 : 3;
        } else {
            u.motionRows = static_cast<float>(picture->size.height());
            m.planeCount = 1;
        }
        for (PlaneTexture& plane : m.planes) {
            plane.setFiltering(QSGTexture::Linear);
            plane.setHorizontalWrapMode(QSGTexture::ClampToEdge);
            plane.setVerticalWrapMode(QSGTexture::ClampToEdge);
        }
    }
    bool ok = true;
    switch (picture->layout) {
    case VideoPicture::Layout::planar: {
        const AVFrame& f = *picture->frame;
        const int bytes = picture->wide ? 2 : 1;
        const QSize luma = picture->size;
        // Subsampled sizes round up so an odd last column or row keeps its chroma: a width of 1921
        // with shift 1 gives 961.
        const QSize chroma((luma.width() + (1 << picture->chromaShiftX) - 1) >> picture->chromaShiftX,
                           (luma.height() + (1 << picture->chromaShiftY) - 1) >> picture->chromaShiftY);
        for (int i = 0; i < m.planeCount; ++i) {
            // Planes 1 and 2 are chroma; luma and alpha have the full size.
            const QSize size = (i == 1 || i == 2) ? chroma : luma;
            ok = ok && m.planes[static_cast<std::size_t>(i)].setPlane(rhi, planeFormat(picture->wide), size, f.data[i],
                                                                      f.linesize[i], bytes, picture);
        }
        break;
    }
    case VideoPicture::Layout::motion: {
        const AVFrame& f = *picture->frame;
        // The three stacked colour planes go up as one texture of the frame's own size, not the
        // shown size.
        ok = m.planes[0].setPlane(rhi, QRhiTexture::R8, QSize(f.width, f.height), f.data[0], f.linesize[0], 1, picture);
        break;
    }
    case VideoPicture::Layout::bgra: {
        // Straight alpha, bytes in R, G, B, A order.
        auto rgba = std::make_shared<VideoPicture>();
        // The converted image gets a picture of its own, because the plane points into its pixels
        // and must hold a reference to them rather than to the original.
        rgba->image = picture->image.convertToFormat(QImage::Format_RGBA8888);
        ok = m.planes[0].setPlane(rhi, QRhiTexture::RGBA8, rgba->image.size(), rgba->image.constBits(),
                                  static_cast<int>(rgba->image.bytesPerLine()), 4, rgba);
        break;
    }
    }
    // Forgetting the format makes the next picture take the full path, even one of the same
    // format.
    if (!ok)
        m.format.reset();
    // Pictures of an unchanged format mark nothing here; each plane's own flag carries the new
    // data to the upload.
    if (formatChanged || !ok) {
        // A new program is a new material type: the renderer rebuilds the node's batch.
        m.setFlag(QSGMaterial::Blending, ok && picture->hasAlpha);
        markDirty(DirtyMaterial);
    }
    return ok;
}

// The texture coordinates span 0 to 1, so the whole picture is stretched over the rectangle
// whatever its resolution.
void VideoNode::setRect(const QRectF& rect) {
    if (rect == rect_)
        return;
    rect_ = rect;
    QSGGeometry::updateTexturedRectGeometry(&geometry_, rect, QRectF(0, 0, 1, 1));
    markDirty(DirtyGeometry);
}

} // namespace tovi
