#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QObject>
#include <QSize>

#include "tovi/color/ToviColorFrame.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"
#include "tovi/core/Scheduler.h"
#include "tovi/session/VideoSink.h"
#include "video/MovieSampleSink.h"
#include "video/VideoColor.h"
#include "video/VideoFrameSlot.h"

struct AVPacket;

namespace tovi {

class ToviMotionDisplay;
class VideoDecoder;

// The Mac's picture stream as the session feeds it: plain HEVC, 4:4:4 motion pictures and ProRes
// 4444 colour pictures, decoded with libavcodec into a newest-wins slot that a display view draws
// from. The session owns one for the window's life; it knows nothing of Qt Quick.
//
// Threads: the sinks are called on the session's network queue; they copy the bytes once and
// return at once. Decoding and every state change of the stream run in call order on the decode
// queue. Every picture is decoded, since later ones refer to it, up to `queueBound` waiting
// behind the one being decoded; the newest-wins slot drops what the display cannot show in time.
// Beyond the bound a picture that nothing refers to is dropped alone; a reference picture is
// dropped with every picture after it up to the next key frame, and the key-frame request is
// called for the drop (and again only while the drop lasts, at most every `keyframeRequestGap`).
// A key frame that finds the queue full, or that ends a drop, takes the waiting pictures' place
// (after a drop they are the backlog that caused it). Everything the
// interface sees (sizes, failures, new pictures) is posted to the main thread and dropped when
// the stream is gone.
class VideoStream : public QObject, public VideoSink {
    Q_OBJECT
public:
    // Without a decode queue the stream runs its own. A queue given here must outlive the stream
    // or stop running its tasks before the stream is destroyed.
    explicit VideoStream(std::shared_ptr<Scheduler> decodeQueue = nullptr, QObject* parent = nullptr);
    ~VideoStream() override;

    // --- Sinks, on the session's network queue.
    // Installs a description for plain HEVC or the 4:4:4 motion mode; identical sets of the
    // installed mode change nothing. After sets that do not build, every picture is dropped until
    // sets that build arrive.
    void apply(const ParameterSets& sets, bool motion) override;
    // One compressed picture: NAL units, each after a big-endian length of the announced size.
    void enqueue(ByteView data, bool isKeyframe, bool motion) override;
    // One colour picture: 16-bit big-endian width and height (1...8192), then one ProRes 4444 frame.
    void enqueueColor(ByteView data) override;
    // The same for a colour frame (as received, or rebuilt from a delta against its base).
    void enqueueColor(const ToviColorFrame& frame) { enqueueColor(frame.payload()); }
    // Any thread; called once per drop, on the network queue.
    void setKeyframeRequest(std::function<void()> request) override;

    // Any thread: the host announced HDR; taken into account by the next parameter sets.
    void setExpectsHDR(bool expects) override { expectsHDR_ = expects; }
    bool expectsHDR() const { return expectsHDR_; }

    // --- Main thread.
    // Forgets the stream and blanks the picture; pictures wait for a key frame again.
    void clear() override;
    // The last picture handed to the display, converted to an image; null when there is none.
    QImage snapshot() const;
    // The picture size of the installed description; empty before one and after `clear()`.
    QSize videoSize() const { return videoSize_; }

    // Called on the main thread: the picture size of every new description; a second callback
    // after the view has re-placed its pointer sprite; a failure of the motion or colour path.
    std::function<void(QSize)> onVideoSize;
    std::function<void(QSize)> onVideoSizeForPointer;
    std::function<void()> onColorFailure;
    // Called on the main thread when plain HEVC cannot be shown: sets that make no decoder, or a
    // picture the decoder refuses.
    std::function<void()> onDecodeFailure;

    // Receives every sample shown (on the decode queue). Set before the stream starts.
    void setMovie(std::shared_ptr<MovieSampleSink> movie);
    std::shared_ptr<MovieSampleSink> movie() const;

    // Slice threads of the next decoder (1...16); 0, the default, picks them from the picture
    // size and the machine's cores (`decoderThreadsFor`).
    void setDecoderThreads(int threads) { decoderThreads_ = threads; }

    // --- For the view, on the render thread while the main thread waits.
    // True once after the picture was blanked (clear, new description, colour failure).
    bool takeBlank() { return blank_.exchange(false); }
    // Any thread: something new to draw (a picture, or a blank). A picture announced by
    // `pictureReady` may already have been taken by a frame that was being prepared.
    bool hasNews() const { return blank_ || slot_.pending(); }
    // The newest picture not yet drawn, if any.
    PictureRef takePicture() {
        PictureRef picture = slot_.take();
        if (picture && onTaken)
            onTaken(*picture);
        return picture;
    }

    // Pictures handed to, taken from and replaced in the slot before the renderer.
    VideoFrameSlot::Counters counters() const { return slot_.counters(); }
    struct QueueCounters {
        std::uint64_t dropped = 0;          // refused at the sink or replaced while waiting
        std::uint64_t keyframeRequests = 0; // drops that asked for a key frame
        int mostQueued = 0;                 // pictures in the decode queue at most, the one decoding included
    };
    QueueCounters queueCounters() const;
    // Pictures that may wait behind the one being decoded (the view holds five at most): a key
    // frame of a large picture takes a few periods, and a loaded machine stalls the decoder now
    // and then; the decoder catches up as long as it is faster than the stream on average. A
    // decoder slower than the stream keeps the queue full, so every picture waits the whole
    // bound: a deeper one bought no more pictures, only later ones (2160p, loaded machine:
    // 8 waiting, 162 ms from sink to hand-off; 4, 96 ms; two thirds handed on either way).
    static constexpr int queueBound = 4;
    // Key-frame requests of one drop are this far apart at least.
    static constexpr Seconds keyframeRequestGap{0.5};
    // False when an access unit (NAL units behind big-endian lengths of `lengthSize` bytes) holds
    // only pictures that no other picture refers to (sub-layer non-reference slices).
    static bool isReferencePicture(ByteView data, int lengthSize);
    // For the latency harness: the sink call, the hand-off to the slot and the time spent inside
    // the decoder of every picture, on the decode queue.
    std::function<void(Seconds sinkCalled, Seconds handedOff, Seconds decodeTime)> onHandOff;
    // For the drawing harness: every picture the renderer takes, on the render thread.
    std::function<void(const VideoPicture&)> onTaken;

Q_SIGNALS:
    // Main thread: a new picture (or a blank) waits in the slot.
    void pictureReady();
    // Main thread: the size pointer positions refer to (empty when nothing is installed).
    void videoSizeChanged(QSize size);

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
    std::optional<std::uint64_t> admit(bool isKeyframe, bool isReference);
    // `skippable`: nothing refers to the picture, so it is not decoded when a newer one waits.
    void postPicture(std::uint64_t ticket, bool skippable, Task decode);
    void applyNow(const ParameterSets& sets, bool motion);
    void enqueueNow(const AVPacket& packet, bool isKeyframe, bool motion, Seconds receivedAt, std::uint64_t epoch);
    void enqueueColorNow(const AVPacket& frame, int width, int height, Seconds receivedAt, std::uint64_t epoch);
    void install(Description description, std::unique_ptr<VideoDecoder> decoder,
                 std::unique_ptr<ToviMotionDisplay> motion);
    void resetStream();
    void failColor(bool clearFirst);
    void displayFailed(int error);
    void decodeFailed();
    void publish(std::shared_ptr<VideoPicture> picture, std::uint64_t epoch);
    void blank();
    void requestRender();
    void setVideoSize(QSize size);
    void onMain(std::function<void()> work);

    // Decode-queue state.
    std::unique_ptr<VideoDecoder> decoder_;
    std::unique_ptr<ToviMotionDisplay> motionDisplay_;
    std::optional<Description> description_;
    std::optional<Bytes> lastParameterSets_;
    bool waitingForKeyframe_ = true;
    bool setsFailed_ = false; // the newest sets did not build: nothing is decoded until some do

    // The decode queue's bound, shared by the network queue (admission) and the decode queue.
    struct Admission {
        std::uint64_t nextTicket = 0;
        std::uint64_t skipBefore = 0; // tickets below this were replaced by a later key frame
        int waiting = 0;              // admitted, not started, not replaced
        bool decoding = false;
        bool dropping = false;        // dropping up to the next key frame
        std::optional<Seconds> lastRequest;
        QueueCounters counters;
    };
    mutable std::mutex admissionLock_;
    Admission admission_;
    std::function<void()> keyframeRequest_; // under admissionLock_
    std::atomic<int> nalLengthSize_{4};     // of the newest sets, for reading pictures at admission

    // Shared.
    std::atomic<bool> expectsHDR_{false};
    std::atomic<int> decoderThreads_{0};
    std::atomic<std::uint64_t> epoch_{0};
    std::atomic<bool> blank_{false};
    std::atomic<bool> renderRequested_{false};
    mutable std::mutex snapshotLock_; // guards lastPicture_ and the epoch check of a hand-off
    PictureRef lastPicture_;
    mutable std::mutex movieLock_;
    std::shared_ptr<MovieSampleSink> movie_;
    VideoFrameSlot slot_;

    // Main thread.
    QSize videoSize_;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<Scheduler> queue_; // last: destroyed first, so no task outlives the state
};

} // namespace tovi
