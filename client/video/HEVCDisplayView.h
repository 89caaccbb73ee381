#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QQuickItem>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"
#include "tovi/core/Scheduler.h"
#include "tovi/color/ToviColorFrame.h"
#include "video/CursorShape.h"
#include "video/MovieSampleSink.h"
#include "video/VideoColor.h"
#include "video/VideoFrameSlot.h"

struct AVPacket;

namespace tovi {

class CursorSprite;
class ToviMotionDisplay;
class VideoDecoder;

// The one view that shows the Mac's picture: plain HEVC, 4:4:4 motion pictures and ProRes 4444
// colour pictures, decoded with libavcodec and converted on the GPU by our own scene-graph node.
//
// Threads: the three sinks are called on the session's network queue; they copy the bytes and
// return at once. Decoding and every state change of the stream run in call order on the view's
// decode queue. Decoded pictures go through a newest-wins slot to the render thread. Everything
// the interface sees (sizes, the pointer sprite, failures) is posted to the main thread and
// dropped when the view is gone.
class HEVCDisplayView : public QQuickItem {
    Q_OBJECT
public:
    // Without a decode queue the view runs its own. A queue given here must outlive the view or
    // stop running its tasks before the view is destroyed.
    explicit HEVCDisplayView(QQuickItem* parent = nullptr, std::shared_ptr<Scheduler> decodeQueue = nullptr);
    ~HEVCDisplayView() override;

    // --- Sinks, on the session's network queue.
    // Installs a description for plain HEVC or the 4:4:4 motion mode; identical sets of the
    // installed mode change nothing.
    void apply(const ParameterSets& sets, bool motion);
    // One compressed picture: NAL units, each after a big-endian length of the announced size.
    void enqueue(ByteView data, bool isKeyframe, bool motion);
    // One colour picture: 16-bit big-endian width and height (1...8192), then one ProRes 4444 frame.
    void enqueueColor(ByteView data);
    // The same for a colour frame (as received, or rebuilt from a delta against its base).
    void enqueueColor(const ToviColorFrame& frame) { enqueueColor(frame.payload()); }

    // --- Main thread.
    // Forgets the stream and blanks the picture; pictures wait for a key frame again.
    void clear();
    // The last picture handed to the display, converted to an image; null when there is none.
    QImage snapshot() const;
    // The aspect-fit rectangle of a picture inside `rect`; empty when either size is empty.
    static QRectF videoRect(const QRectF& rect, const QSizeF& videoSize);

    // Any thread: the host announced HDR; taken into account by the next parameter sets.
    void setExpectsHDR(bool expects) { expectsHDR_ = expects; }
    bool expectsHDR() const { return expectsHDR_; }

    // Called on the main thread: the picture size of every new description; a second callback
    // after the sprite has been re-placed; a failure of the motion or colour path.
    std::function<void(QSize)> onVideoSize;
    std::function<void(QSize)> onVideoSizeForPointer;
    std::function<void()> onColorFailure;

    // Pointer sprite, main thread.
    void setCursorShape(const std::optional<CursorShape>& shape);
    void setPointer(std::optional<QPointF> pointer) { pointer_ = pointer; }
    std::optional<QPointF> pointer() const { return pointer_; }
    void placeCursor();
    QSizeF pointerVideoSize() const { return pointerVideoSize_; }
    CursorSprite* cursorSprite() const { return cursor_; }

    // Receives every sample shown (on the decode queue). Set before the stream starts.
    void setMovie(std::shared_ptr<MovieSampleSink> movie);
    std::shared_ptr<MovieSampleSink> movie() const;

    // Slice threads of the next decoder (1...16; default 4).
    void setDecoderThreads(int threads) { decoderThreads_ = threads; }

    // Pictures handed to, taken from and replaced in the slot before the renderer.
    VideoFrameSlot::Counters counters() const { return slot_.counters(); }
    // For the latency harness: the sink call, the hand-off to the scene graph and the time spent
    // inside the decoder of every picture, on the decode queue.
    std::function<void(Seconds sinkCalled, Seconds handedOff, Seconds decodeTime)> onHandOff;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void releaseResources() override;

private:
    struct Description {
        int width = 0;
        int height = 0;
        VideoColor color;
        bool proRes = false;
        ParameterSets sets;
    };
    using Task = std::function<void()>;

    void post(Task task, bool evenAfterClear = false);
    void applyNow(const ParameterSets& sets, bool motion);
    void enqueueNow(const AVPacket& packet, bool isKeyframe, bool motion, Seconds receivedAt, std::uint64_t epoch);
    void enqueueColorNow(const AVPacket& packet, std::uint64_t epoch);
    void install(Description description, std::unique_ptr<VideoDecoder> decoder,
                 std::unique_ptr<ToviMotionDisplay> motion);
    void resetStream();
    void failColor(bool clearFirst);
    void displayFailed(int error);
    void publish(PictureRef picture, std::uint64_t epoch);
    void blank();
    void requestRender();
    void onMain(std::function<void()> work);

    // Decode-queue state.
    std::unique_ptr<VideoDecoder> decoder_;
    std::unique_ptr<ToviMotionDisplay> motionDisplay_;
    std::optional<Description> description_;
    std::optional<Bytes> lastParameterSets_;
    bool waitingForKeyframe_ = true;

    // Shared.
    std::atomic<bool> expectsHDR_{false};
    std::atomic<int> decoderThreads_{4};
    std::atomic<std::uint64_t> epoch_{0};
    std::atomic<bool> blank_{false};
    std::atomic<bool> renderRequested_{false};
    mutable std::mutex snapshotLock_; // guards lastPicture_ and the epoch check of a hand-off
    PictureRef lastPicture_;
    mutable std::mutex movieLock_;
    std::shared_ptr<MovieSampleSink> movie_;
    VideoFrameSlot slot_;

    // Main thread.
    CursorSprite* cursor_ = nullptr;
    std::optional<QPointF> pointer_;
    QSizeF pointerVideoSize_;

    // Render thread.
    PictureRef shown_;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<Scheduler> queue_; // last: destroyed first, so no task outlives the state
};

} // namespace tovi
