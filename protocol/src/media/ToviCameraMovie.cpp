/*
 * Records pictures that arrive at irregular times into an H.264 movie. create opens an encoder and
 * a file in a hidden work folder, append fits each picture into the fixed frame size and encodes
 * it with its clock time, and finish completes the file and moves it to its final name. Writer
 * owns the FFmpeg objects, the work folder and the folder access, so dropping it at any stage
 * cleans up. Packets are written one behind, because a frame's duration is known only when the
 * next one comes.
 */
#include "tovi/media/ToviCameraMovie.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "tovi/core/Uuid.h"

namespace tovi {

namespace fs = std::filesystem;

namespace {

ToviMediaError avError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return {text};
}

} // namespace

// Its destructor must cope with a half-opened state, so pointers start null and work stays empty
// until the folder exists.
struct ToviCameraMovie::Writer {
    fs::path folder, work, url;
    std::shared_ptr<SecurityScopedAccess> access;
    bool scoped = false;
    Clock clock;
    Seconds began{0};
    int width = 0, height = 0;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* held = nullptr; // the newest encoded frame; written once its duration is known
    bool holding = false;
    Bytes canvas;

    bool writing = false;
    bool completed = false;
    std::optional<ToviMediaError> failure;
    // Empty until a frame has been encoded; finish makes no movie without one.
    std::optional<std::int64_t> lastTime; // in 1/600 s

    ~Writer() {
        // The file is closed before its folder is removed, and folder access ends last because the
        // removal may need it.
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&held);
        if (!work.empty()) {
            std::error_code ignored;
            fs::remove_all(work, ignored);
        }
        endAccess();
    }

    // Clearing scoped makes a second call harmless; finish and the destructor both come here.
    void endAccess() {
        if (scoped && access) access->end(folder);
        scoped = false;
    }

    // Keeps the first failure for finish to report, and stops further appends.
    std::optional<ToviMediaError> fail(ToviMediaError error) {
        writing = false;
        if (!failure) failure = error;
        return error;
    }

    std::optional<ToviMediaError> open() {
        const fs::path file = work / "video.mov";
        if (avformat_alloc_output_context2(&format, nullptr, "mov", file.c_str()) < 0 || !format)
            return ToviMediaError::fileWriteUnknown();
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!h264) return ToviMediaError::fileWriteUnknown();
        codec = avcodec_alloc_context3(h264);
        packet = av_packet_alloc();
        held = av_packet_alloc();
        frame = av_frame_alloc();
        if (!codec || !packet || !held || !frame) return ToviMediaError::fileWriteUnknown();
        codec->width = width;
        codec->height = height;
        codec->time_base = {1, timescale};
        codec->framerate = {8, 1};
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // Without B-frames packets leave in display order, so the difference between neighbouring
        // times is a valid duration.
        codec->max_b_frames = 0;
        codec->thread_count = 2; // at most eight small pictures a second
        codec->color_range = AVCOL_RANGE_MPEG;
        // Containers with this flag keep the codec's parameters in their header, not in the
        // packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Pictures arrive in real time: encode each at once, never hold frames back.
        av_opt_set(codec->priv_data, "preset", "veryfast", 0);
        // These options belong to libx264. Results are ignored, so another H.264 encoder without
        // them can still open.
        av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
        av_opt_set(codec->priv_data, "x264-params", "log=-1", 0); // keep the encoder's statistics off the terminal
        if (int status = avcodec_open2(codec, h264, nullptr); status < 0) return avError(status);
        stream = avformat_new_stream(format, nullptr);
        if (!stream) return ToviMediaError::fileWriteUnknown();
        if (int status = avcodec_parameters_from_context(stream->codecpar, codec); status < 0) return avError(status);
        stream->time_base = {1, timescale};
        if (int status = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE); status < 0) return avError(status);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "video_track_timescale", "600", 0);
        // Writing the header may change the stream's time base, which is why write rescales each
        // packet.
        const int status = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (status < 0) return avError(status);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        if (int status = av_frame_get_buffer(frame, 0); status < 0) return avError(status);
        // Four bytes a pixel: 320 by 240 needs 307200.
        canvas.resize(static_cast<std::size_t>(width) * height * 4);
        // Set last, so that finish writes a trailer only after a header.
        writing = true;
        return std::nullopt;
    }

    std::optional<ToviMediaError> write(AVPacket* next) {
        av_packet_rescale_ts(next, codec->time_base, stream->time_base);
        next->stream_index = stream->index;
        if (holding) {
            // With frames at 0 and 75 ticks, the first is written with duration 75 when the second
            // arrives.
            held->duration = next->pts - held->pts;
            if (int status = av_interleaved_write_frame(format, held); status < 0) return fail(avError(status));
        }
        // av_packet_move_ref expects an empty destination.
        av_packet_unref(held);
        av_packet_move_ref(held, next);
        holding = true;
        return std::nullopt;
    }

    std::optional<ToviMediaError> drain() {
        for (;;) {
            const int status = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame; EOF means it has been flushed. Both
            // are normal ends.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return std::nullopt;
            if (status < 0) return fail(avError(status));
            if (auto error = write(packet)) return error;
        }
    }

    // Time since create, rounded to ticks: 0.125 s is 75.
    std::int64_t ticksNow() const { return std::llround((clock() - began).count() * timescale); }
};

ToviMediaResult<std::unique_ptr<ToviCameraMovie>> ToviCameraMovie::create(const ToviImage& first,
                                                                          const fs::path& folder, Clock clock,
                                                                          std::shared_ptr<SecurityScopedAccess> access) {
    auto writer = std::make_unique<Writer>();
    writer->clock = clock ? std::move(clock) : Clock(uptime);
    writer->began = writer->clock();
    if (!first.valid()) return ToviMediaError::fileWriteUnknown();
    // Rounded up to even, 161 to 162, since 4:2:0 colour is stored at half width and half height.
    writer->width = (first.width + 1) & ~1;
    writer->height = (first.height + 1) & ~1;
    writer->folder = folder;
    writer->access = std::move(access);
    writer->scoped = writer->access && writer->access->begin(folder); // ended by the writer, whatever happens
    const std::string id = Uuid::random().string();
    // Inside the target folder, so the final rename does not have to leave it.
    const fs::path work = folder / (".Tovi-Camera-" + id);
    writer->url = folder / ("Tovi-Camera-" + id + ".mov");
    std::error_code error;
    if (!fs::create_directory(work, error) || error) {
        // create_directory returns false without an error when the folder already exists.
        if (!error) error = std::make_error_code(std::errc::file_exists);
        return ToviMediaError{error.message()};
    }
    writer->work = work; // from here on the writer removes it whenever it is dropped
    if (auto failure = writer->open()) return *failure;
    return std::unique_ptr<ToviCameraMovie>(new ToviCameraMovie(std::move(writer)));
}

ToviCameraMovie::ToviCameraMovie(std::unique_ptr<Writer> writer) : writer_(std::move(writer)) {}
// Defined here because destroying the unique_ptr needs the complete Writer.
ToviCameraMovie::~ToviCameraMovie() = default;

int ToviCameraMovie::width() const { return writer_->width; }
int ToviCameraMovie::height() const { return writer_->height; }
const fs::path& ToviCameraMovie::url() const { return writer_->url; }
const fs::path& ToviCameraMovie::work() const { return writer_->work; }

// An invalid picture is refused but recording can go on; an encoding or writing failure ends it.
std::optional<ToviMediaError> ToviCameraMovie::append(const ToviImage& image) {
    Writer& w = *writer_;
    if (!w.writing) return w.failure.value_or(ToviMediaError::fileWriteUnknown());
    // The encoder may still hold a reference to the last frame's buffer, which must not be
    // overwritten.
    if (!image.valid() || av_frame_make_writable(w.frame) < 0) return ToviMediaError::fileWriteUnknown();

    // Opaque black, then the picture scaled to fit and centred.
    libyuv::ARGBRect(w.canvas.data(), w.width * 4, 0, 0, w.width, w.height, 0xFF000000u);
    // A 240 by 320 picture in a 320 by 240 movie gets scale 0.75, so 180 by 240 with left 70 and
    // top 0.
    const double scale = std::min(static_cast<double>(w.width) / image.width, static_cast<double>(w.height) / image.height);
    const int scaledWidth = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, w.width);
    const int scaledHeight = std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, w.height);
    const int left = (w.width - scaledWidth) / 2;
    const int top = (w.height - scaledHeight) / 2;
    libyuv::ARGBScale(image.pixels.data(), image.width * 4, image.width, image.height,
                      w.canvas.data() + (static_cast<std::size_t>(top) * w.width + left) * 4, w.width * 4, scaledWidth,
                      scaledHeight, libyuv::kFilterBilinear);
    libyuv::ARGBToI420(w.canvas.data(), w.width * 4, w.frame->data[0], w.frame->linesize[0], w.frame->data[1],
                       w.frame->linesize[1], w.frame->data[2], w.frame->linesize[2], w.width, w.height);

    std::int64_t time = 0;
    // The first frame is at 0 however long setup took. Later times must rise: two pictures within
    // tick 75 get 75 and 76.
    if (w.lastTime) time = std::max(w.ticksNow(), *w.lastTime + 1);
    w.frame->pts = time;
    if (int status = avcodec_send_frame(w.codec, w.frame); status < 0) return w.fail(avError(status));
    if (auto error = w.drain()) return error;
    w.lastTime = time;
    return std::nullopt;
}

void ToviCameraMovie::finish(Completion completion) {
    Writer& w = *writer_;
    if (w.writing && w.lastTime) {
        // The last picture stays on screen until now: one at tick 600 with finish at 900 lasts
        // 300.
        const std::int64_t end = std::max(w.ticksNow(), *w.lastTime + 1);
        // A null frame flushes the encoder, and drain collects what is left.
        bool ok = avcodec_send_frame(w.codec, nullptr) >= 0 && !w.drain();
        if (ok && w.holding) {
            w.held->duration = av_rescale_q(end, w.codec->time_base, w.stream->time_base) - w.held->pts;
            if (int status = av_interleaved_write_frame(w.format, w.held); status < 0) ok = !w.fail(avError(status));
            w.holding = false;
        }
        if (ok) {
            if (int status = av_write_trailer(w.format); status < 0) ok = !w.fail(avError(status));
        }
        // Closed even after a failure. Its own error counts too, because buffered bytes are
        // written out here.
        if (int status = avio_closep(&w.format->pb); ok && status < 0) ok = !w.fail(avError(status));
        w.completed = ok;
    }
    w.writing = false;
    // Covers a file left open by an earlier failure, which skipped the block above.
    if (w.format && w.format->pb) avio_closep(&w.format->pb);

    ToviMediaResult<fs::path> result = w.failure.value_or(ToviMediaError::fileWriteUnknown());
    if (w.completed) {
        std::error_code error;
        // Done only after the trailer is written and the file closed, so the final name does not
        // appear for a partial movie.
        fs::rename(w.work / "video.mov", w.url, error);
        if (error) result = ToviMediaError{error.message()};
        else result = w.url;
    }
    std::error_code ignored;
    fs::remove_all(w.work, ignored);
    // Tells the destructor that the folder is already dealt with.
    w.work.clear();
    w.endAccess();
    // Runs before finish returns, on the caller's thread; ToviCall therefore posts its handling.
    if (completion) completion(std::move(result));
}

} // namespace tovi
