/*
 * Feeds already compressed pictures to libavformat's QuickTime muxer, whose output reaches a file
 * descriptor through two callbacks. Beginning a movie creates the file, describes the track and
 * writes the header; an appended picture is checked, stamped and handed over as a packet;
 * finishing writes the trailer and syncs the file to disk. The muxer state sits in one heap
 * object, and its presence means the movie is open. Ending without a successful finish frees that
 * state and deletes the file, unless the file could not be created to begin with.
 */
#include "MovieWriter.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace tovi {

namespace {

std::string avText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

void report(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Loops because write may take only part of the data, and tries again when a signal interrupts it.
// The muxer is told either that the whole block went out or a negative error code.
int writeBytes(void* opaque, std::uint8_t* data, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const auto wrote = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(wrote);
    }
    return size;
}

std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // AVSEEK_SIZE asks for the file's length, not a move, so the position is put back afterwards;
    // otherwise the next write would land at the end.
    if (whence & AVSEEK_SIZE) {
        const auto here = ::lseek(fd, 0, SEEK_CUR);
        const auto end = ::lseek(fd, 0, SEEK_END);
        if (here < 0 || end < 0 || ::lseek(fd, here, SEEK_SET) < 0) return AVERROR(errno);
        return end;
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out.
    const auto at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

constexpr int ioBufferSize = 1 << 16;

// A picture is written only when it is whole: HEVC NAL units whose length prefixes cover it
// exactly, or one ProRes frame whose own size and tag match.
bool wellFormed(ByteView picture, MovieTrack::Codec codec, int lengthSize) {
    if (codec == MovieTrack::Codec::proRes4444) {
        if (picture.size() < 8) return false;
        const std::uint32_t size = (std::uint32_t(picture[0]) << 24) | (std::uint32_t(picture[1]) << 16) |
                                   (std::uint32_t(picture[2]) << 8) | picture[3];
        return size == picture.size() && std::memcmp(picture.data() + 4, "icpf", 4) == 0;
    }
    // With 4-byte prefixes, 00 00 00 02 40 01 passes: the length is 2, two bytes remain, and the
    // walk ends exactly at 6. A prefix of 3 would fail. An empty picture would pass here, so
    // `append` turns it away first.
    std::size_t at = 0;
    while (at < picture.size()) {
        if (picture.size() - at < static_cast<std::size_t>(lengthSize)) return false;
        std::size_t length = 0;
        for (int i = 0; i < lengthSize; ++i) length = (length << 8) | picture[at + i];
        at += lengthSize;
        // Compared with what is left rather than added to `at`, so a huge length cannot wrap
        // around.
        if (length == 0 || length > picture.size() - at) return false;
        at += length;
    }
    return true;
}

} // namespace

// Must stay at one address while the muxer lives, because the I/O callbacks hold a pointer to
// `fd`.
struct MovieWriter::Context {
    int fd = -1;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVRational timeBase{1, 60000};
    std::int64_t lastOut = -1;
    MovieTrack::Codec codec = MovieTrack::Codec::hevc;
    int lengthSize = 4;

    ~Context() {
        av_packet_free(&packet);
        if (format) {
            if (format->pb) {
                // Freed through `pb` because libavformat may have replaced the buffer it was
                // given. Freeing the format context does not free a custom `pb`, hence the
                // explicit order.
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
        if (fd >= 0) ::close(fd);
    }
};

MovieWriter::~MovieWriter() {
    if (context_) close(false);
}

std::unique_ptr<MovieWriter> MovieWriter::begin(const std::filesystem::path& path, const MovieTrack& track,
                                                std::string* error) {
    if (track.width <= 0 || track.height <= 0 || track.timeBaseNum <= 0 || track.timeBaseDen <= 0) {
        report(error, "movie track has no picture size or time base");
        return nullptr;
    }
    // The size check also covers the read of byte 21 below.
    if (track.codec == MovieTrack::Codec::hevc && (track.configuration.size() < 23 || track.configuration[0] != 1)) {
        report(error, "HEVC track without a decoder configuration record");
        return nullptr;
    }
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    writer->path_ = path;
    auto* context = new Context;
    writer->context_ = context;
    context->timeBase = AVRational{track.timeBaseNum, track.timeBaseDen};
    context->codec = track.codec;
    // The low two bits hold the prefix size minus one: 3 means 4-byte lengths.
    if (track.codec == MovieTrack::Codec::hevc) context->lengthSize = (track.configuration[21] & 0x03) + 1;
    // O_EXCL makes an existing file or link at the path an error, so a movie never overwrites
    // something else.
    context->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (context->fd < 0) {
        report(error, "cannot create the movie file: " + std::string(std::strerror(errno)));
        delete context;
        writer->context_ = nullptr; // the file was never ours: nothing to delete
        return nullptr;
    }
    // From here on the file is this writer's own, so a failure also deletes it. `close` clears
    // `context_`, which keeps the destructor from closing a second time.
    auto fail = [&](std::string text) -> std::unique_ptr<MovieWriter> {
        report(error, std::move(text));
        writer->close(false);
        return nullptr;
    };
    if (avformat_alloc_output_context2(&context->format, nullptr, "mov", nullptr) < 0 || !context->format)
        return fail("the QuickTime muxer is missing");
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
    if (!buffer) return fail("out of memory");
    context->format->pb = avio_alloc_context(buffer, ioBufferSize, 1, &context->fd, nullptr, writeBytes, seekBytes);
    if (!context->format->pb) {
        // `pb` never took the buffer, so the Context destructor would not free it.
        av_free(buffer);
        return fail("out of memory");
    }
    context->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->stream = avformat_new_stream(context->format, nullptr);
    context->packet = av_packet_alloc();
    if (!context->stream || !context->packet) return fail("out of memory");
    auto* par = context->stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->width = track.width;
    par->height = track.height;
    if (track.codec == MovieTrack::Codec::hevc) {
        par->codec_id = AV_CODEC_ID_HEVC;
        // Parameter sets live only in the sample description.
        par->codec_tag = MKTAG('h', 'v', 'c', '1');
        // libavcodec's readers may run past the end of extradata, so zeroed padding follows the
        // record. The stream owns the block, and it goes with the format context.
        par->extradata = static_cast<std::uint8_t*>(av_mallocz(track.configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) return fail("out of memory");
        std::memcpy(par->extradata, track.configuration.data(), track.configuration.size());
        par->extradata_size = static_cast<int>(track.configuration.size());
    } else {
        par->codec_id = AV_CODEC_ID_PRORES;
        par->codec_tag = MKTAG('a', 'p', '4', 'h');
        par->bits_per_coded_sample = 32;
    }
    // Only a wish: writing the header may replace it with the muxer's own time base, which is why
    // `append` rescales each time.
    context->stream->time_base = context->timeBase;
    if (const int code = avformat_write_header(context->format, nullptr); code < 0)
        return fail("the movie header cannot be written: " + avText(code));
    return writer;
}

// Checks, stamps and writes one picture. The counters move only after the muxer accepts it, so a
// refused picture uses up no time and the next one may take the same stamp.
bool MovieWriter::append(ByteView picture, std::int64_t time, bool keyframe, std::string* error) {
    if (!context_) {
        report(error, "the movie is closed");
        return false;
    }
    // The size is later cast to int and padded by the packet allocator, so the limit leaves room
    // for both.
    if (picture.empty() || picture.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
        report(error, "empty or oversized picture");
        return false;
    }
    if (!wellFormed(picture, context_->codec, context_->lengthSize)) {
        report(error, "the picture is cut short or malformed");
        return false;
    }
    // Strictly increasing, in the caller's ticks and in the muxer's own.
    if (time < 0) time = 0;
    // Arrival times 100, 100, 90 become 100, 101, 102.
    if (time <= lastTime_) time = lastTime_ + 1;
    // Rescaling to a coarser base can merge two distinct times. From 1/120000 to 1/60000, ticks 3
    // and 4 both round to 2, so the second is moved to 3.
    auto out = av_rescale_q(time, context_->timeBase, context_->stream->time_base);
    if (out <= context_->lastOut) out = context_->lastOut + 1;
    auto* packet = context_->packet;
    av_packet_unref(packet);
    if (av_new_packet(packet, static_cast<int>(picture.size())) < 0) {
        report(error, "out of memory");
        return false;
    }
    std::memcpy(packet->data, picture.data(), picture.size());
    packet->stream_index = 0;
    packet->pts = packet->dts = out;
    // Until the next picture says otherwise, this one lasts as long as the gap before it; the last
    // picture thus keeps a length and stays inside the movie's edit.
    packet->duration = context_->lastOut < 0 ? 1 : out - context_->lastOut;
    if (keyframe) packet->flags |= AV_PKT_FLAG_KEY;
    // `av_write_frame` leaves the packet with the caller, so it is released below whether or not
    // the write worked.
    const int code = av_write_frame(context_->format, packet);
    av_packet_unref(packet);
    if (code < 0) {
        report(error, "the picture was refused: " + avText(code));
        return false;
    }
    lastTime_ = time;
    context_->lastOut = out;
    ++pictures_;
    return true;
}

bool MovieWriter::finish(std::string* error) {
    if (!context_) {
        report(error, "the movie is closed");
        return false;
    }
    // Nothing to complete: the trailer is skipped and the file holding only a header is deleted.
    if (pictures_ == 0) {
        report(error, "no picture was written");
        close(false);
        return false;
    }
    const int code = av_write_trailer(context_->format);
    // Bytes may still sit in the I/O buffer. After the flush, `pb->error` also shows a failed
    // write that the trailer's return code did not report.
    avio_flush(context_->format->pb);
    const int ioError = context_->format->pb->error;
    if (code < 0 || ioError < 0) {
        report(error, "the movie cannot be completed: " + avText(code < 0 ? code : ioError));
        close(false);
        return false;
    }
    // EINVAL means the descriptor's kind of file cannot be synced, which does not spoil the movie;
    // other errors, such as a full disk, do.
    if (::fsync(context_->fd) != 0 && errno != EINVAL) {
        report(error, "the movie cannot be completed: " + std::string(std::strerror(errno)));
        close(false);
        return false;
    }
    close(true);
    return true;
}

void MovieWriter::cancel() {
    if (context_) close(false);
}

// Frees the muxer state, which closes the descriptor, then removes the file unless it is kept.
// Callers check `context_` first: `close(false)` after a successful `finish` would delete the
// finished movie.
void MovieWriter::close(bool keep) {
    delete context_;
    context_ = nullptr;
    if (!keep) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

} // namespace tovi
