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
    out.width = picture.size.width();
    out.height = picture.size.height();
    if (picture.layout == VideoPicture::Layout::motion && picture.frame) {
        // Green, red and blue planes stacked in the decoded luma.
        const auto* luma = picture.frame->data[0];
        const int stride = picture.frame->linesize[0];
        out.layout = RGBPicture::Layout::gbrPlanes;
        for (int p = 0; p < 3; ++p) {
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

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

ToviMovieRecorder::ToviMovieRecorder(std::filesystem::path folder)
    : ToviMovieRecorder(Seams{[folder](std::string* error) { return ownPrivateFolder(folder, error); },
                              monotonicSeconds,
                              [](int width, int height) { return ToviRGBMovieEncoder::make(width, height); }}) {}

ToviMovieRecorder::ToviMovieRecorder(Seams seams) : seams_(std::move(seams)) {}

ToviMovieRecorder::~ToviMovieRecorder() {
    std::lock_guard guard(lock_);
    finishLocked(std::nullopt);
}

void ToviMovieRecorder::begin(std::function<void()> remoteProRes, std::function<void(Result)> completion) {
    std::lock_guard guard(lock_);
    if (completion_) return;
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
    if (waitingForProRes_ && !writer_ && sample.codec != Codec::proRes) return;
    // A decoded picture that cannot be compressed falls back to the Mac's ProRes while that is
    // still offered; every other failure ends the recording.
    auto failed = [&](std::string error) {
        if (decoded && remoteProRes_) fallBackLocked();
        else finishLocked(std::move(error));
    };
    Format format;
    format.width = sample.size.width();
    format.height = sample.size.height();
    ByteView data = sample.data;
    std::optional<Bytes> compressed;
    if (decoded) {
        RGBPicture rgb;
        if (!rgbOf(*sample.picture, rgb)) return failed(unsupported);
        if (rgbEncoder_ && (rgbEncoder_->width() != rgb.width || rgbEncoder_->height() != rgb.height))
            return finishLocked(std::nullopt);
        if (!rgbEncoder_) {
            rgbEncoder_ = seams_.makeEncoder(rgb.width, rgb.height);
            if (!rgbEncoder_) return failed(unsupported);
        }
        compressed = rgbEncoder_->encode(rgb);
        if (!compressed) return failed(unsupported);
        data = *compressed;
        format.codec = Codec::proRes;
        format.width = rgb.width;
        format.height = rgb.height;
    } else {
        format.codec = sample.codec;
        if (sample.codec == Codec::hevc) format.sets = *sample.sets;
    }
    if (format_ && !(format == *format_)) return finishLocked(std::nullopt);
    const double now = seams_.now();
    if (!writer_) {
        if (!keyframe) return;
        std::string error;
        if (!startLocked(format, error)) {
            Log::warning(Log::Tag::media, "recording cannot start: " + error);
            return failed(cannotWrite);
        }
        origin_ = now;
    }
    if (needsKeyframe_ && !keyframe) return;
    needsKeyframe_ = false;
    const auto time = static_cast<std::int64_t>(std::llround((now - origin_) * timeScale));
    std::string error;
    if (!writer_->append(data, time, keyframe, &error)) {
        Log::warning(Log::Tag::media, "recording skipped a picture: " + error);
        // What is written stays; the pictures that depend on this one are skipped.
        if (writer_->pictures() > 0) {
            needsKeyframe_ = true;
            return;
        }
        return failed(cannotWrite);
    }
    remoteProRes_ = nullptr;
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
    format_ = format;
    return true;
}

void ToviMovieRecorder::fallBackLocked() {
    if (writer_) writer_->cancel();
    writer_.reset();
    format_.reset();
    rgbEncoder_.reset();
    needsKeyframe_ = true;
    waitingForProRes_ = true;
    auto hook = std::move(remoteProRes_);
    remoteProRes_ = nullptr;
    if (hook) hook();
}

void ToviMovieRecorder::finishLocked(std::optional<std::string> error) {
    if (!completion_) return;
    auto completion = std::move(completion_);
    completion_ = nullptr;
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
            completion(path);
            return;
        }
        Log::warning(Log::Tag::media, "recording cannot be completed: " + why);
        completion(std::string(cannotWrite));
        return;
    }
    if (writer) writer->cancel();
    completion(error.value_or(cannotWrite));
}

} // namespace tovi
