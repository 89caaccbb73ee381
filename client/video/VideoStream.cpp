/*
 * Takes compressed pictures on the caller's thread, decodes them on a queue and leaves the newest
 * result in a slot for the renderer, with a signal on the stream's own thread. Admission bounds
 * the queue: it gives each accepted picture a ticket, or drops it and asks for a key frame.
 * Decoder, description and the key-frame wait are changed by queued tasks, so `clear()` posts its
 * reset there too. An epoch, raised by `clear()`, lets work begun earlier recognise itself as
 * stale. Parameter sets must be applied before the pictures that use them.
 */
#include "video/VideoStream.h"

#include <cstdio>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/error.h>
}

#include "tovi/core/BigEndian.h"
#include "video/PictureConverter.h"
#include "video/ToviMotionDisplay.h"
#include "video/VideoDecoder.h"

namespace tovi {

namespace {

void logLine(const std::string& line) {
    // Flushed at once, since stdout is fully buffered when it is not a terminal and the line could
    // otherwise sit there for long.
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

// A queue passed in may be shared and outlive the stream, which is why queued tasks hold a weak
// reference to `alive_` and test it before touching `this`.
VideoStream::VideoStream(std::shared_ptr<Scheduler> decodeQueue, QObject* parent)
    : QObject(parent),
      queue_(decodeQueue ? std::move(decodeQueue) : std::make_shared<ThreadScheduler>("video.decode")) {}

VideoStream::~VideoStream() {
    // Expired first, so tasks still waiting return without work while the queue winds down.
    alive_.reset();
    queue_.reset(); // joins the decode thread when it is ours
}

// Runs a task on the decode queue unless the stream is gone or its epoch has passed.
// `evenAfterClear` is for the reset posted by `clear()`, which must run even if another `clear()`
// follows before its turn.
void VideoStream::post(Task task, bool evenAfterClear) {
    const std::uint64_t epoch = epoch_;
    std::weak_ptr<int> alive = alive_;
    queue_->post([this, alive, epoch, evenAfterClear, task = std::move(task)] {
        if (alive.expired() || (!evenAfterClear && epoch != epoch_))
            return; // the stream is gone, or `clear()` came after this was posted
        task();
    });
}

// Queued even when called from the stream's own thread, so the work never runs inside the caller.
// Qt discards it if the stream is destroyed first.
void VideoStream::onMain(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// --- The decode queue's bound

std::optional<std::uint64_t> VideoStream::admit(bool isKeyframe, bool isReference) {
    // Copied under the lock and called after it is released, so the callback does not run while
    // `admissionLock_` is held.
    std::function<void()> request;
    std::optional<std::uint64_t> ticket;
    {
        std::lock_guard lock(admissionLock_);
        Admission& a = admission_;
        // `waiting` leaves out the picture being decoded, which was counted down when its task
        // began.
        const bool full = a.waiting >= queueBound;
        if (!isKeyframe && (a.dropping || full)) {
            ++a.counters.dropped;
            // Nothing refers to a non-reference picture: dropping it alone loses nothing else.
            if (!a.dropping && isReference)
                a.dropping = true;
            const Seconds now = uptime();
            // The first drop asks at once; while dropping goes on, further requests keep at least
            // `keyframeRequestGap` between them.
            if (a.dropping && (!a.lastRequest || now - *a.lastRequest >= keyframeRequestGap)) {
                a.lastRequest = now;
                ++a.counters.keyframeRequests;
                request = keyframeRequest_;
            }
        } else {
            // A key frame needs nothing before it: it takes the waiting pictures' place when
            // there is no room, and when it answers a drop, whose backlog would only hold it
            // back until the bound drops again behind it.
            if (full || (isKeyframe && a.dropping)) {
                // The waiting tasks cannot be taken out of the queue, so they are made void by
                // number. With tickets 5 to 7 waiting and 8 next, `skipBefore` becomes 8: those
                // three return unused and the key frame, ticket 8, runs.
                a.counters.dropped += static_cast<std::uint64_t>(a.waiting);
                a.waiting = 0;
                a.skipBefore = a.nextTicket;
            }
            if (isKeyframe)
                a.lastRequest.reset(); // answered: the next drop asks at once
            a.dropping = false;
            ++a.waiting;
            a.counters.mostQueued = std::max(a.counters.mostQueued, a.waiting + (a.decoding ? 1 : 0));
            ticket = a.nextTicket++;
        }
    }
    if (request)
        request();
    return ticket;
}

// Walks the length-prefixed NAL units of an HEVC access unit and answers false just when it has
// slices and all of them are non-reference. In doubt the answer is true, because wrongly dropping
// a needed picture would spoil those after it.
bool VideoStream::isReferencePicture(ByteView data, int lengthSize) {
    if (lengthSize < 1 || lengthSize > 4)
        return true;
    bool slices = false;
    for (std::size_t at = 0; at + static_cast<std::size_t>(lengthSize) <= data.size();) {
        std::size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | data[at + static_cast<std::size_t>(i)];
        at += static_cast<std::size_t>(lengthSize);
        // An HEVC NAL unit starts with a two-byte header, so a shorter one cannot be valid; the
        // second test keeps the walk inside the data.
        if (length < 2 || length > data.size() - at)
            return true; // unreadable: treat it as one that others need
        // The type is the six bits after the top one: a first byte of 0x02 gives type 1, a
        // referenced slice, and 0x00 gives type 0, one that nothing in its sub-layer refers to.
        const int type = (data[at] >> 1) & 0x3f;
        if (type <= 31) { // a slice of a coded picture
            slices = true;
            // Types 0, 2, ..., 14 are sub-layer non-reference pictures; everything else is referred to.
            if (type > 14 || type % 2 == 1)
                return true;
        }
        at += length;
    }
    // Data without slices, such as parameter sets alone or nothing at all, counts as needed.
    return !slices;
}

// Queues the decoding of an admitted picture. Each ticket from `admit` has to come through here,
// because this task is what lowers `waiting` again; a ticket never posted would take up room in
// the bound until a key frame resets the count.
void VideoStream::postPicture(std::uint64_t ticket, bool skippable, Task decode) {
    std::weak_ptr<int> alive = alive_;
    queue_->post([this, alive, ticket, skippable, decode = std::move(decode)] {
        if (alive.expired())
            return;
        {
            std::lock_guard lock(admissionLock_);
            // `waiting` is left alone here: `admit` already set it to zero when it voided these
            // tickets.
            if (ticket < admission_.skipBefore)
                return; // replaced by a later key frame while it waited
            --admission_.waiting;
            if (skippable && admission_.waiting > 0) {
                ++admission_.counters.dropped; // a newer picture would replace it on screen anyway
                return;
            }
            admission_.decoding = true;
        }
        // Decoding runs without the lock, so `admit` on another thread does not wait for it.
        decode();
        std::lock_guard lock(admissionLock_);
        admission_.decoding = false;
    });
}

VideoStream::QueueCounters VideoStream::queueCounters() const {
    std::lock_guard lock(admissionLock_);
    return admission_.counters;
}

void VideoStream::setKeyframeRequest(std::function<void()> request) {
    std::lock_guard lock(admissionLock_);
    keyframeRequest_ = std::move(request);
}

// --- Sinks

void VideoStream::apply(const ParameterSets& sets, bool motion) {
    // Set right away and not in the task, because `enqueue` reads it before queueing to judge the
    // next pictures.
    nalLengthSize_ = sets.nalUnitHeaderLength;
    post([this, sets, motion] { applyNow(sets, motion); });
}

// Admission comes before the packet is made, so a dropped picture costs no copy. The time is taken
// first and so includes the wait in the queue.
void VideoStream::enqueue(ByteView data, bool isKeyframe, bool motion) {
    const Seconds receivedAt = uptime();
    const bool reference = isKeyframe || isReferencePicture(data, nalLengthSize_);
    const auto ticket = admit(isKeyframe, reference);
    if (!ticket)
        return;
    std::shared_ptr<AVPacket> packet(makePacket(data).release(), PacketDeleter{});
    const std::uint64_t epoch = epoch_;
    // Posted even when the packet could not be made, so the ticket is still counted down; the task
    // then skips the decoding.
    postPicture(*ticket, !reference, [this, packet, isKeyframe, motion, receivedAt, epoch] {
        if (packet && epoch == epoch_)
            enqueueNow(*packet, isKeyframe, motion, receivedAt, epoch);
    });
}

// Takes a picture that starts with its width and height as big-endian 16-bit numbers: 07 80 04 38
// means 1920 x 1080. Fewer than five bytes would leave no picture data after that header.
void VideoStream::enqueueColor(ByteView data) {
    const Seconds receivedAt = uptime();
    if (data.size() < 5)
        return;
    const int width = readBigEndian<std::uint16_t>(data, 0);
    const int height = readBigEndian<std::uint16_t>(data, 2);
    if (width < 1 || width > 8192 || height < 1 || height > 8192)
        return;
    const auto ticket = admit(true, true); // every colour picture stands alone
    if (!ticket)
        return;
    // The one copy: the frame after the size header, straight into the decoder's packet.
    std::shared_ptr<AVPacket> packet(makePacket(data.subspan(4)).release(), PacketDeleter{});
    const std::uint64_t epoch = epoch_;
    postPicture(*ticket, false, [this, packet, width, height, receivedAt, epoch] {
        if (packet && epoch == epoch_)
            enqueueColorNow(*packet, width, height, receivedAt, epoch);
    });
}

// --- Decode queue

void VideoStream::applyNow(const ParameterSets& sets, bool motion) {
    Bytes encoded = sets.encoded();
    // Repeated sets are ignored while they are in force, as reinstalling them would blank the
    // screen and wait for a key frame. A switch between motion and plain video counts as a change
    // even with equal sets.
    if (!setsFailed_ && lastParameterSets_ == encoded && description_ && (motionDisplay_ != nullptr) == motion)
        return;
    int status = 0;
    auto decoder = VideoDecoder::hevc(sets, decoderThreads_, status);
    if (!decoder) {
        // Pictures of these sets must never reach the installed decoder: drop them until sets
        // that build arrive (the same ones again are tried again).
        logLine("format description failed: " + std::to_string(status));
        setsFailed_ = true;
        waitingForKeyframe_ = true;
        if (!motion) decodeFailed();
        return;
    }
    setsFailed_ = false;
    Description description;
    description.width = decoder->description().width;
    description.height = decoder->description().height;
    description.color = decoder->description().color;
    description.sets = sets;
    // When HDR is expected but the stream does not signal PQ, its colours are taken as HDR10 and
    // just the signalled range is kept.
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
    // Remembered after a successful install, so sets that failed are not mistaken for installed
    // ones.
    lastParameterSets_ = std::move(encoded);
}

// Colour pictures come without parameter sets, so their size decides: a decoder is built when none
// for ProRes of that size is installed, otherwise the present one continues.
void VideoStream::enqueueColorNow(const AVPacket& frame, int width, int height, Seconds receivedAt,
                                  std::uint64_t epoch) {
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
        setsFailed_ = false;
        install(std::move(description), std::move(decoder), nullptr);
    }
    // Passed as a key frame, since each picture stands alone and thus satisfies the wait that
    // `install` begins.
    enqueueNow(frame, true, false, receivedAt, epoch);
}

// Puts a new decoder in place and forgets the old picture. One of `decoder` and `motion` is set,
// never both; a non-null `motionDisplay_` is how the rest of the stream tells the two kinds apart.
void VideoStream::install(Description description, std::unique_ptr<VideoDecoder> decoder,
                          std::unique_ptr<ToviMotionDisplay> motion) {
    QSize size(description.width, description.height);
    // A motion stream's decoded frame stacks three planes, so the size to show comes from the
    // display and not from the description.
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
        if (onVideoSize)
            onVideoSize(size);
        setVideoSize(size);
        if (onVideoSizeForPointer)
            onVideoSizeForPointer(size);
    });
    blank();
}

void VideoStream::enqueueNow(const AVPacket& packet, bool isKeyframe, bool motion, Seconds receivedAt,
                             std::uint64_t epoch) {
    // Pictures whose sets failed, or whose kind differs from the installed one, are dropped before
    // they can reach the wrong decoder.
    if (setsFailed_ || motion != (motionDisplay_ != nullptr) || !description_)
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
    picture->startedAt = decodeStart;
    picture->decodeTime = uptime() - decodeStart;
    // The sink is fetched once as a shared reference, so `setMovie` can replace it during the
    // append. Pictures that fail to decode have returned by now and are not recorded.
    if (auto movie = this->movie()) {
        MovieSampleSink::Sample sample;
        sample.size = picture->size;
        if (motionDisplay_) {
            sample.codec = MovieSampleSink::Codec::image;
            sample.picture = picture;
        } else {
            sample.codec = description_->proRes ? MovieSampleSink::Codec::proRes : MovieSampleSink::Codec::hevc;
            // Points into the packet and, for the sets, into `description_`; both are borrowed for
            // the duration of the append.
            sample.data = ByteView(packet.data, static_cast<std::size_t>(packet.size));
            sample.sets = description_->proRes ? nullptr : &description_->sets;
        }
        // A motion sample carries a whole picture instead of compressed data, so each one is
        // marked as a key frame.
        movie->append(sample, motionDisplay_ ? true : isKeyframe);
    }
    publish(std::move(picture), epoch);
}

// Reports through one callback or the other: `onColorFailure` for the colour kinds,
// `onDecodeFailure` for plain HEVC. The decoder stays installed but is flushed, and decoding
// resumes at the next key frame.
void VideoStream::displayFailed(int error) {
    if (motionDisplay_ || (description_ && description_->proRes))
        failColor(false);
    logLine("display layer failed: " + avErrorText(error));
    if (decoder_)
        decoder_->flush(); // the last picture stays on screen
    waitingForKeyframe_ = true;
    if (!motionDisplay_ && !(description_ && description_->proRes))
        decodeFailed();
}

void VideoStream::decodeFailed() {
    onMain([this] {
        if (onDecodeFailure)
            onDecodeFailure();
    });
}

// With `clearFirst` the whole stream is taken down and the screen blanked; without it the decoder
// and the last picture stay and just the callback is made.
void VideoStream::failColor(bool clearFirst) {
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
        if (clearFirst)
            setVideoSize(QSize());
        if (onColorFailure)
            onColorFailure();
    });
}

// Runs on the decode queue, which uses these objects. Forgetting the last sets makes the same ones
// build a new decoder when they arrive again.
void VideoStream::resetStream() {
    motionDisplay_.reset();
    decoder_.reset();
    description_.reset();
    lastParameterSets_.reset();
    waitingForKeyframe_ = true;
    setsFailed_ = false;
}

void VideoStream::publish(std::shared_ptr<VideoPicture> picture, std::uint64_t epoch) {
    // Read before the picture is moved into the slot, after which the pointer is empty.
    const Seconds receivedAt = picture->receivedAt, decodeTime = picture->decodeTime;
    picture->handedAt = uptime();
    {
        std::lock_guard lock(snapshotLock_);
        // Tested under the lock in which `clear()` raises the epoch: a picture either gets in
        // before that and is wiped by it, or sees the new epoch and is discarded.
        if (epoch != epoch_)
            return; // decoded across a `clear()`
        lastPicture_ = picture;
        slot_.put(std::move(picture));
    }
    if (onHandOff)
        onHandOff(receivedAt, uptime(), decodeTime);
    requestRender();
}

void VideoStream::blank() {
    slot_.drop();
    blank_ = true;
    requestRender();
}

// Merges requests: while one signal is on its way, further pictures just replace each other in the
// slot.
void VideoStream::requestRender() {
    if (renderRequested_.exchange(true))
        return;
    onMain([this] {
        // Lowered before the signal, so a picture arriving while it is handled gets a signal of
        // its own.
        renderRequested_ = false;
        Q_EMIT pictureReady();
    });
}

void VideoStream::setVideoSize(QSize size) {
    videoSize_ = size;
    Q_EMIT videoSizeChanged(size);
}

// --- Main thread

void VideoStream::clear() {
    {
        std::lock_guard lock(snapshotLock_);
        ++epoch_;
        lastPicture_.reset();
    }
    {
        // `waiting` is not reset, because the tasks already queued still run and count themselves
        // down.
        std::lock_guard lock(admissionLock_);
        admission_.dropping = false; // the next stream starts at its own key frame
        admission_.lastRequest.reset();
    }
    expectsHDR_ = false;
    blank();
    // Sent directly besides the queued signal from `blank()`, so listeners on this thread hear of
    // it before `clear()` returns.
    Q_EMIT pictureReady();
    post([this] { resetStream(); }, true);
    setVideoSize(QSize());
}

// Only the reference is taken under the lock; the conversion follows outside it, so it does not
// hold up `publish`. Gives a null image when there is no picture.
QImage VideoStream::snapshot() const {
    PictureRef picture;
    {
        std::lock_guard lock(snapshotLock_);
        picture = lastPicture_;
    }
    return picture ? PictureConverter::toImage(*picture) : QImage();
}

void VideoStream::setMovie(std::shared_ptr<MovieSampleSink> movie) {
    std::lock_guard lock(movieLock_);
    movie_ = std::move(movie);
}

std::shared_ptr<MovieSampleSink> VideoStream::movie() const {
    std::lock_guard lock(movieLock_);
    return movie_;
}

} // namespace tovi
