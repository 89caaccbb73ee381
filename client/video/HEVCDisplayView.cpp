#include "video/HEVCDisplayView.h"

#include <cstdio>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/error.h>
}

#include "tovi/core/BigEndian.h"
#include "video/CursorSprite.h"
#include "video/PictureConverter.h"
#include "video/ToviMotionDisplay.h"
#include "video/VideoDecoder.h"
#include "video/VideoNode.h"

namespace tovi {

namespace {

void logLine(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// The root of the view's scene: a black background, then the picture.
class ViewNode final : public QSGNode {
public:
    QSGRectangleNode* background = nullptr;
    VideoNode* video = nullptr;
    QSGImageNode* image = nullptr;
};

} // namespace

HEVCDisplayView::HEVCDisplayView(QQuickItem* parent, std::shared_ptr<Scheduler> decodeQueue)
    : QQuickItem(parent),
      queue_(decodeQueue ? std::move(decodeQueue) : std::make_shared<ThreadScheduler>("video.decode")) {
    setFlag(ItemHasContents);
    cursor_ = new CursorSprite(this);
}

HEVCDisplayView::~HEVCDisplayView() {
    alive_.reset();
    queue_.reset(); // joins the decode thread when it is ours
}

void HEVCDisplayView::post(Task task, bool evenAfterClear) {
    const std::uint64_t epoch = epoch_;
    std::weak_ptr<int> alive = alive_;
    queue_->post([this, alive, epoch, evenAfterClear, task = std::move(task)] {
        if (alive.expired() || (!evenAfterClear && epoch != epoch_))
            return; // the view is gone, or `clear()` came after this was posted
        task();
    });
}

void HEVCDisplayView::onMain(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// --- Sinks

void HEVCDisplayView::apply(const ParameterSets& sets, bool motion) {
    post([this, sets, motion] { applyNow(sets, motion); });
}

void HEVCDisplayView::enqueue(ByteView data, bool isKeyframe, bool motion) {
    const Seconds receivedAt = uptime();
    std::shared_ptr<AVPacket> packet(makePacket(data).release(), PacketDeleter{});
    if (!packet)
        return;
    const std::uint64_t epoch = epoch_;
    post([this, packet, isKeyframe, motion, receivedAt, epoch] {
        enqueueNow(*packet, isKeyframe, motion, receivedAt, epoch);
    });
}

void HEVCDisplayView::enqueueColor(ByteView data) {
    std::shared_ptr<AVPacket> packet(makePacket(data).release(), PacketDeleter{});
    if (!packet)
        return;
    const std::uint64_t epoch = epoch_;
    post([this, packet, epoch] { enqueueColorNow(*packet, epoch); });
}

// --- Decode queue

void HEVCDisplayView::applyNow(const ParameterSets& sets, bool motion) {
    Bytes encoded = sets.encoded();
    if (lastParameterSets_ == encoded && description_ && (motionDisplay_ != nullptr) == motion)
        return;
    int status = 0;
    auto decoder = VideoDecoder::hevc(sets, decoderThreads_, status);
    if (!decoder) {
        // The installed description stays; the same sets arriving again are tried again.
        logLine("format description failed: " + std::to_string(status));
        return;
    }
    Description description;
    description.width = decoder->description().width;
    description.height = decoder->description().height;
    description.color = decoder->description().color;
    description.sets = sets;
    if (!motion && expectsHDR_ && description.color.transfer != VideoTransfer::pq)
        description.color = VideoColor::hdr10(description.color.fullRange);
    if (motion) {
        auto display = ToviMotionDisplay::make(std::move(decoder));
        if (!display) {
            failColor(true);
            return;
        }
        install(std::move(description), nullptr, std::move(display));
    } else {
        install(std::move(description), std::move(decoder), nullptr);
    }
    lastParameterSets_ = std::move(encoded);
}

void HEVCDisplayView::install(Description description, std::unique_ptr<VideoDecoder> decoder,
                              std::unique_ptr<ToviMotionDisplay> motion) {
    QSize size(description.width, description.height);
    if (motion)
        size = QSize(motion->width(), motion->height());
    motionDisplay_ = std::move(motion);
    decoder_ = std::move(decoder);
    {
        std::lock_guard lock(snapshotLock_);
        lastPicture_.reset();
    }
    description_ = std::move(description);
    waitingForKeyframe_ = true;
    onMain([this, size] {
        pointerVideoSize_ = size;
        if (onVideoSize)
            onVideoSize(size);
        placeCursor();
        if (onVideoSizeForPointer)
            onVideoSizeForPointer(size);
    });
    blank();
}

void HEVCDisplayView::enqueueNow(const AVPacket& packet, bool isKeyframe, bool motion, Seconds receivedAt,
                                 std::uint64_t epoch) {
    if (motion != (motionDisplay_ != nullptr) || !description_)
        return;
    if (waitingForKeyframe_) {
        if (!isKeyframe)
            return;
        waitingForKeyframe_ = false;
    }
    std::shared_ptr<VideoPicture> picture;
    const Seconds decodeStart = uptime();
    if (motionDisplay_) {
        auto output = motionDisplay_->restore(packet);
        if (std::holds_alternative<ToviMotionDisplay::Failed>(output)) {
            failColor(true);
            return;
        }
        if (std::holds_alternative<ToviMotionDisplay::Nothing>(output))
            return;
        picture = std::move(std::get<ToviMotionDisplay::Picture>(output).picture);
    } else {
        auto result = decoder_->decode(packet);
        if (result.outcome == VideoDecoder::Outcome::failed) {
            displayFailed(result.error);
            return;
        }
        if (result.outcome == VideoDecoder::Outcome::nothing)
            return;
        auto planar = VideoPicture::planar(std::move(result.frame), description_->color);
        if (!planar) {
            displayFailed(AVERROR_PATCHWELCOME);
            return;
        }
        picture = std::move(planar);
    }
    picture->receivedAt = receivedAt;
    picture->decodeTime = uptime() - decodeStart;
    if (auto movie = this->movie()) {
        MovieSampleSink::Sample sample;
        sample.size = picture->size;
        if (motionDisplay_) {
            sample.codec = MovieSampleSink::Codec::image;
            sample.picture = picture;
        } else {
            sample.codec = description_->proRes ? MovieSampleSink::Codec::proRes : MovieSampleSink::Codec::hevc;
            sample.data = ByteView(packet.data, static_cast<std::size_t>(packet.size));
            sample.sets = description_->proRes ? nullptr : &description_->sets;
        }
        movie->append(sample, motionDisplay_ ? true : isKeyframe);
    }
    publish(std::move(picture), epoch);
}

void HEVCDisplayView::enqueueColorNow(const AVPacket& packet, std::uint64_t epoch) {
    if (packet.size < 5)
        return;
    const ByteView bytes(packet.data, static_cast<std::size_t>(packet.size));
    const int width = readBigEndian<std::uint16_t>(bytes, 0);
    const int height = readBigEndian<std::uint16_t>(bytes, 2);
    if (width < 1 || width > 8192 || height < 1 || height > 8192)
        return;
    if (!description_ || !description_->proRes || description_->width != width || description_->height != height) {
        auto decoder = VideoDecoder::proRes(width, height, decoderThreads_);
        if (!decoder) {
            failColor(false);
            return;
        }
        Description description;
        description.width = width;
        description.height = height;
        description.color = decoder->description().color;
        description.proRes = true;
        lastParameterSets_.reset(); // the next HEVC sets are applied even when they equal the earlier ones
        install(std::move(description), std::move(decoder), nullptr);
    }
    PacketPtr frame = makePacket(bytes.subspan(4));
    if (frame)
        enqueueNow(*frame, true, false, uptime(), epoch);
}

void HEVCDisplayView::displayFailed(int error) {
    if (motionDisplay_ || (description_ && description_->proRes))
        failColor(false);
    logLine("display layer failed: " + avErrorText(error));
    if (decoder_)
        decoder_->flush(); // the last picture stays on screen
    waitingForKeyframe_ = true;
}

void HEVCDisplayView::failColor(bool clearFirst) {
    if (clearFirst) {
        resetStream();
        expectsHDR_ = false;
        {
            std::lock_guard lock(snapshotLock_);
            lastPicture_.reset();
        }
        blank();
    }
    onMain([this, clearFirst] {
        if (clearFirst) {
            pointerVideoSize_ = QSizeF();
            placeCursor();
        }
        if (onColorFailure)
            onColorFailure();
    });
}

void HEVCDisplayView::resetStream() {
    motionDisplay_.reset();
    decoder_.reset();
    description_.reset();
    lastParameterSets_.reset();
    waitingForKeyframe_ = true;
}

void HEVCDisplayView::publish(PictureRef picture, std::uint64_t epoch) {
    const Seconds receivedAt = picture->receivedAt, decodeTime = picture->decodeTime;
    {
        std::lock_guard lock(snapshotLock_);
        if (epoch != epoch_)
            return; // decoded across a `clear()`
        lastPicture_ = picture;
        slot_.put(std::move(picture));
    }
    if (onHandOff)
        onHandOff(receivedAt, uptime(), decodeTime);
    requestRender();
}

void HEVCDisplayView::blank() {
    slot_.drop();
    blank_ = true;
    requestRender();
}

void HEVCDisplayView::requestRender() {
    if (renderRequested_.exchange(true))
        return;
    onMain([this] {
        renderRequested_ = false;
        update();
    });
}

// --- Main thread

void HEVCDisplayView::clear() {
    {
        std::lock_guard lock(snapshotLock_);
        ++epoch_;
        lastPicture_.reset();
    }
    expectsHDR_ = false;
    blank();
    update();
    post([this] { resetStream(); }, true);
    pointerVideoSize_ = QSizeF();
    placeCursor();
}

QImage HEVCDisplayView::snapshot() const {
    PictureRef picture;
    {
        std::lock_guard lock(snapshotLock_);
        picture = lastPicture_;
    }
    return picture ? PictureConverter::toImage(*picture) : QImage();
}

QRectF HEVCDisplayView::videoRect(const QRectF& rect, const QSizeF& videoSize) {
    if (videoSize.width() <= 0 || videoSize.height() <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return {};
    const qreal scale = std::min(rect.width() / videoSize.width(), rect.height() / videoSize.height());
    const QSizeF scaled = videoSize * scale;
    return {rect.x() + (rect.width() - scaled.width()) * 0.5, rect.y() + (rect.height() - scaled.height()) * 0.5,
            scaled.width(), scaled.height()};
}

void HEVCDisplayView::setMovie(std::shared_ptr<MovieSampleSink> movie) {
    std::lock_guard lock(movieLock_);
    movie_ = std::move(movie);
}

std::shared_ptr<MovieSampleSink> HEVCDisplayView::movie() const {
    std::lock_guard lock(movieLock_);
    return movie_;
}

void HEVCDisplayView::setCursorShape(const std::optional<CursorShape>& shape) {
    cursor_->setShape(shape);
    placeCursor();
}

void HEVCDisplayView::placeCursor() {
    const QRectF picture = videoRect(QRectF(0, 0, width(), height()), pointerVideoSize_);
    if (!pointer_ || picture.width() <= 0 || picture.height() <= 0) {
        cursor_->setVisible(false);
        return;
    }
    const qreal x = std::clamp(pointer_->x(), 0.0, 1.0);
    const qreal y = std::clamp(pointer_->y(), 0.0, 1.0);
    cursor_->placeAt(QPointF(picture.x() + picture.width() * x, picture.y() + picture.height() * y));
    cursor_->setVisible(true);
}

void HEVCDisplayView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    placeCursor();
    update();
}

// --- Render thread (the GUI thread is blocked while this runs)

QSGNode* HEVCDisplayView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    QQuickWindow* window = this->window();
    auto* root = static_cast<ViewNode*>(old);
    if (!root) {
        root = new ViewNode;
        root->background = window->createRectangleNode();
        root->background->setColor(Qt::black);
        root->appendChildNode(root->background);
    }
    const QRectF bounds = boundingRect();
    root->background->setRect(bounds);

    if (blank_.exchange(false))
        shown_.reset();
    PictureRef fresh = slot_.take();
    if (fresh)
        shown_ = fresh;

    auto removeVideo = [root] {
        if (root->video) {
            root->removeChildNode(root->video);
            delete root->video;
            root->video = nullptr;
        }
    };
    auto removeImage = [root] {
        if (root->image) {
            root->removeChildNode(root->image);
            delete root->image;
            root->image = nullptr;
        }
    };
    if (!shown_) {
        removeVideo();
        removeImage();
        return root;
    }
    const QRectF target = videoRect(bounds, shown_->size);
    QSGRendererInterface* renderer = window->rendererInterface();
    QRhi* rhi = nullptr;
    if (renderer->graphicsApi() != QSGRendererInterface::Software)
        rhi = static_cast<QRhi*>(renderer->getResource(window, QSGRendererInterface::RhiResource));
    bool drawn = false;
    if (VideoNode::canDraw(rhi, *shown_)) {
        const bool created = !root->video;
        if (created) {
            removeImage();
            root->video = new VideoNode;
            root->appendChildNode(root->video);
        }
        drawn = !(fresh || created) || root->video->setPicture(rhi, shown_);
        if (drawn)
            root->video->setRect(target);
        else
            removeVideo();
    }
    if (!drawn) {
        // Software scene graph (or textures this RHI cannot make): a converted BGRA texture.
        if (fresh || !root->image) {
            const QImage image = PictureConverter::toImage(*shown_);
            if (image.isNull()) {
                removeImage();
                return root;
            }
            QSGTexture* texture = window->createTextureFromImage(image);
            if (!root->image) {
                // The texture goes in before the node joins the tree; the software renderer
                // reads it at once.
                root->image = window->createImageNode();
                root->image->setOwnsTexture(true);
                root->image->setFiltering(QSGTexture::Linear);
                root->image->setTexture(texture);
                root->image->setRect(target);
                root->appendChildNode(root->image);
            } else {
                root->image->setTexture(texture);
            }
        }
        root->image->setRect(target);
    }
    return root;
}

void HEVCDisplayView::releaseResources() {
    shown_.reset();
}

} // namespace tovi
