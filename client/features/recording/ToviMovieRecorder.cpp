/*
 * Encoded samples go from append straight into writeLocked on the caller's thread, while decoded
 * ones pass through pending_ to the compressor's thread, where compressLocked turns them into
 * ProRes and joins the same writeLocked. A set completion_ is what marks a recording as running.
 * Every change of recording state raises generation_, so a compression that ran with the lock
 * released can tell that its result is no longer wanted. Methods ending in Locked expect lock_ to
 * be held by the caller. A recording ends through finishLocked; fallBackLocked discards the writer
 * but leaves the recording open for ProRes from the remote side.
 */
#include "ToviMovieRecorder.h"

#include <chrono>
#include <cmath>

#include "MovieWriter.h"
#include "RecordingFolder.h"
#include "ToviRGBMovieEncoder.h"
#include "tovi/core/Log.h"
#include "video/HevcConfiguration.h"

namespace tovi {

const char* const ToviMovieRecorder::cannotWrite = "無法儲存檔案。";
const char* const ToviMovieRecorder::unsupported = "不支援此功能。";

namespace {

constexpr int timeScale = 60000;

// The decoded picture as RGB planes; false for layouts the compressor does not take.
bool rgbOf(const VideoPicture& picture, RGBPicture& out) {
    // The planes set below point into the picture's own memory, so the picture must outlive every
    // use of out.
    out.width = picture.size.width();
    out.height = picture.size.height();
    if (picture.layout == VideoPicture::Layout::motion && picture.frame) {
        // Green, red and blue planes stacked in the decoded luma.
        const auto* luma = picture.frame->data[0];
        const int stride = picture.frame->linesize[0];
        out.layout = RGBPicture::Layout::gbrPlanes;
        for (int p = 0; p < 3; ++p) {
            // The cast widens the product before it can overflow an int. With a height of 1080 and
            // a stride of 1920 the planes start at bytes 0, 2073600 and 4147200.
            out.planes[p] = luma + static_cast<std::ptrdiff_t>(p) * out.height * stride;
            out.strides[p] = stride;
        }
        return true;
    }
    if (picture.layout == VideoPicture::Layout::bgra && !picture.image.isNull() &&
        picture.image.depth() == 32) {
        out.layout = RGBPicture::Layout::bgra;
        out.planes[0] = picture.image.constBits();
        out.strides[0] = static_cast<int>(picture.image.bytesPerLine());
        return true;
    }
    return false;
}

// A steady clock does not jump when the wall clock is set, so differences from origin_ stay usable
// as movie times.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

ToviMovieRecorder::ToviMovieRecorder(std::filesystem::path folder)
    : ToviMovieRecorder(Seams{[folder](std::string* error) { return ownPrivateFolder(folder, error); },
                              monotonicSeconds,
                              [](int width, int height) { return ToviRGBMovieEncoder::make(width, height); }}) {}

ToviMovieRecorder::ToviMovieRecorder(Seams seams) : seams_(std::move(seams)) {}

// A recording still running is finished here, so its completion runs during destruction. stopping_
// is set under the lock so that the compressor cannot miss it between testing its condition and
// going to sleep.
ToviMovieRecorder::~ToviMovieRecorder() {
    {
        std::lock_guard guard(lock_);
        finishLocked(std::nullopt);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, because compressLoop needs it to see stopping_ and to come back
    // from a compression.
    if (compressor_.joinable()) compressor_.join();
}

void ToviMovieRecorder::begin(std::function<void()> remoteProRes, std::function<void(Result)> completion) {
    std::lock_guard guard(lock_);
    // A begin during a running recording changes nothing, and the completion it brought is dropped
    // uncalled.
    if (completion_) return;
    ++generation_;
    needsKeyframe_ = true;
    remoteProRes_ = std::move(remoteProRes);
    waitingForProRes_ = false;
    completion_ = std::move(completion);
}

void ToviMovieRecorder::finish() {
    std::lock_guard guard(lock_);
    finishLocked(std::nullopt);
}

void ToviMovieRecorder::append(const Sample& sample, bool keyframe) {
    std::lock_guard guard(lock_);
    if (!completion_) return;
    const bool decoded = sample.codec == Codec::image;
    if (decoded ? !sample.picture : (sample.data.empty() || (sample.codec == Codec::hevc && !sample.sets))) return;
    // After a fallback and until the new movie has a writer, HEVC and decoded pictures are
    // dropped; one of them could otherwise open the movie in its own format before the ProRes
    // pictures arrive.
    if (waitingForProRes_ && !writer_ && sample.codec != Codec::proRes) return;
    // Taken on arrival, before any queueing, so the time a picture spends waiting and being
    // compressed does not shift it in the movie.
    const double now = seams_.now();
    if (decoded) {
        // Compressed on the recorder's own thread: the display path never waits for it. When the
        // compressor is behind, the movie skips this picture (each one stands alone).
        if (pending_.size() >= maxPending) return;
        // The limit counts waiting pictures only. The one being compressed has already left the
        // queue, so up to three can be held at once.
        pending_.push_back({sample.picture, now, generation_});
        if (!compressor_.joinable()) compressor_ = std::thread([this] { compressLoop(); });
        wake_.notify_all();
        return;
    }
    Format format;
    format.codec = sample.codec;
    format.width = sample.size.width();
    format.height = sample.size.height();
    if (sample.codec == Codec::hevc) format.sets = *sample.sets;
    writeLocked(format, sample.data, keyframe, now, false);
}

void ToviMovieRecorder::compressLoop() {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        // The job owns its picture from here on, which keeps the pixels alive while compressLocked
        // has the lock released, even if the queue is cleared.
        const Pending job = std::move(pending_.front());
        pending_.pop_front();
        if (job.generation != generation_ || !completion_) continue;
        // Set in the same hold of the lock as the pop, so drain cannot find an empty queue and
        // take the picture in progress for finished.
        busy_ = true;
        compressLocked(job, guard);
        busy_ = false;
        idle_.notify_all();
    }
}

void ToviMovieRecorder::compressLocked(const Pending& job, std::unique_lock<std::mutex>& guard) {
    RGBPicture rgb;
    if (!rgbOf(*job.picture, rgb)) return failedLocked(true, unsupported);
    // A new size ends the movie as a normal stop, the same outcome writeLocked gives a changed
    // format, but before any work is spent on the picture.
    if (rgbEncoder_ && (rgbEncoder_->width() != rgb.width || rgbEncoder_->height() != rgb.height))
        return finishLocked(std::nullopt);
    if (!rgbEncoder_) {
        rgbEncoder_ = seams_.makeEncoder(rgb.width, rgb.height);
        if (!rgbEncoder_) return failedLocked(true, unsupported);
    }
    // The lock is left while compressing; the recording may end meanwhile (a new generation).
    const auto encoder = rgbEncoder_;
    // The local shared pointer keeps the encoder alive if finishLocked or fallBackLocked resets
    // rgbEncoder_ during the compression.
    guard.unlock();
    auto compressed = encoder->encode(rgb);
    guard.lock();
    if (job.generation != generation_ || !completion_) return;
    if (!compressed) return failedLocked(true, unsupported);
    // Each ProRes picture decodes on its own, so it counts as a keyframe, and it carries its
    // arrival time rather than the present one.
    writeLocked(Format{Codec::proRes, rgb.width, rgb.height, {}}, *compressed, true, job.arrival, true);
}

// remoteProRes_ is cleared by the first picture written and by the fallback itself, so a recording
// falls back at most once and only while its movie is empty.
void ToviMovieRecorder::failedLocked(bool decoded, std::string error) {
    // A decoded picture that cannot be compressed or written falls back to the Mac's ProRes
    // while that is still offered; every other failure ends the recording.
    if (decoded && remoteProRes_) fallBackLocked();
    else finishLocked(std::move(error));
}

void ToviMovieRecorder::writeLocked(const Format& format, ByteView data, bool keyframe, double now, bool decoded) {
    // format_ is empty until a writer has started, so the first keyframe sets the format that
    // later pictures are held to.
    if (format_ && !(format == *format_)) return finishLocked(std::nullopt);
    if (!writer_) {
        if (!keyframe) return;
        std::string error;
        if (!startLocked(format, error)) {
            Log::warning(Log::Tag::media, "recording cannot start: " + error);
            return failedLocked(decoded, cannotWrite);
        }
        // The first keyframe's arrival becomes time zero of the movie.
        origin_ = now;
    }
    if (needsKeyframe_ && !keyframe) return;
    needsKeyframe_ = false;
    // With origin_ at 10.0 s, a picture that arrived at 10.5 s gets time 30000.
    const auto time = static_cast<std::int64_t>(std::llround((now - origin_) * timeScale));
    std::string error;
    if (!writer_->append(data, time, keyframe, &error)) {
        Log::warning(Log::Tag::media, "recording skipped a picture: " + error);
        // What is written stays; the pictures that depend on this one are skipped.
        if (writer_->pictures() > 0) {
            // The refused picture may be one that later ones refer to, so writing resumes only at
            // a keyframe.
            needsKeyframe_ = true;
            return;
        }
        return failedLocked(decoded, cannotWrite);
    }
    // From the first written picture on, falling back is ruled out, since it would cancel a movie
    // that already has content.
    remoteProRes_ = nullptr;
}

void ToviMovieRecorder::drain() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return pending_.empty() && !busy_; });
}

bool ToviMovieRecorder::startLocked(const Format& format, std::string& error) {
    const auto folder = seams_.folder(&error);
    if (!folder) return false;
    MovieTrack track;
    track.width = format.width;
    track.height = format.height;
    track.timeBaseDen = timeScale;
    if (format.codec == Codec::hevc) {
        auto record = hevcConfigurationRecord(format.sets);
        if (!record) {
            error = "the parameter sets give no configuration record";
            return false;
        }
        track.configuration = std::move(*record);
    } else {
        track.codec = MovieTrack::Codec::proRes4444;
    }
    writer_ = MovieWriter::begin(freshMovieName(*folder), track, &error);
    if (!writer_) return false;
    // Set only once the writer exists, so a failed start leaves both empty and a later keyframe
    // can try again.
    format_ = format;
    return true;
}

// completion_ stays set, so the recording goes on. The new generation makes a compression still in
// progress discard its result.
void ToviMovieRecorder::fallBackLocked() {
    ++generation_;
    pending_.clear();
    if (writer_) writer_->cancel();
    writer_.reset();
    format_.reset();
    rgbEncoder_.reset();
    needsKeyframe_ = true;
    waitingForProRes_ = true;
    // The hook runs on the compressor's thread with lock_ held, so it must not call back into the
    // recorder.
    auto hook = std::move(remoteProRes_);
    remoteProRes_ = nullptr;
    if (hook) hook();
}

// Taking completion_ out first makes a second call return at once, so the completion runs once per
// recording.
void ToviMovieRecorder::finishLocked(std::optional<std::string> error) {
    if (!completion_) return;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    ++generation_;
    pending_.clear(); // pictures still waiting for the compressor are not part of the movie
    // Clearing the queue can fulfil what drain waits for, and the compressor may have no job left
    // after which it would notify.
    idle_.notify_all();
    auto writer = std::move(writer_);
    format_.reset();
    rgbEncoder_.reset();
    remoteProRes_ = nullptr;
    waitingForProRes_ = false;
    // Whatever was written is kept, whatever ended the recording.
    if (writer && writer->pictures() > 0) {
        const auto path = writer->path();
        std::string why;
        if (writer->finish(&why)) {
            if (error) completion(MovieRecorder::CutShort{path, *error});
            else completion(path);
            return;
        }
        Log::warning(Log::Tag::media, "recording cannot be completed: " + why);
        completion(std::string(cannotWrite));
        return;
    }
    if (writer) writer->cancel();
    // A recording stopped before its first written picture has no movie to give, so even a plain
    // finish reports cannotWrite here.
    completion(error.value_or(cannotWrite));
}

} // namespace tovi
