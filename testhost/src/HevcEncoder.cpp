/*
 * Encodes 8-bit 4:2:0 pictures to HEVC with libavcodec, one access unit out for each picture in.
 * `open` checks the settings, sets the encoder up without delay and reads the parameter sets from
 * its extradata. `encode` copies a picture into the one reused frame, in the layout the profile
 * wants, and returns its NAL units behind 4-byte lengths, while the parameter sets stay apart in
 * `parameterSets_`. The size is fixed at `open`, so another size needs another encoder.
 */
#include "testhost/HevcEncoder.h"

#include "testhost/CodecParts.h"

#include <cstring>
#include <vector>

#include "tovi/core/AnnexB.h"
#include "tovi/host/media/HevcEncoderSetup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace tovi::testhost {

struct HevcEncoder::Codec : CodecParts {};

namespace {

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The parameter sets of an Annex-B stream, in the order VPS, SPS, PPS.
ParameterSets parameterSetsIn(ByteView stream) {
    ParameterSets sets;
    // Must match the length prefix that `encode` writes before each unit.
    sets.nalUnitHeaderLength = 4;
    // One pass over the stream for each type gives the fixed order, whatever the order in the
    // stream; a missing type is simply left out.
    for (const int wanted : {AnnexB::vps, AnnexB::sps, AnnexB::pps}) {
        for (const auto unit : AnnexB::units(stream)) {
            if (AnnexB::nalType(unit) == wanted) sets.sets.emplace_back(unit.begin(), unit.end());
        }
    }
    return sets;
}

// The 8-bit 4:2:0 picture in the frame's layout: chroma doubled for 4:4:4, samples widened for 10 bits.
void copyInto(const Picture& picture, AVFrame& frame, StreamProfile profile) {
    const int w = picture.width, h = picture.height;
    const Bytes* planes[3] = {&picture.y, &picture.u, &picture.v};
    for (int plane = 0; plane < 3; ++plane) {
        const int sourceWidth = plane == 0 ? w : w / 2;
        const bool full = plane == 0 || profile == StreamProfile::main444;
        const int pw = full ? w : w / 2, ph = full ? h : h / 2;
        for (int row = 0; row < ph; ++row) {
            // For 4:4:4 each chroma row serves two rows of the frame: rows 6 and 7 both read
            // source row 3.
            const int sourceRow = plane == 0 || !full ? row : row / 2;
            const std::uint8_t* from = planes[plane]->data() + static_cast<std::size_t>(sourceRow) * sourceWidth;
            // The frame's rows can be padded, so the step is its linesize and not the picture's
            // width.
            std::uint8_t* to = frame.data[plane] + static_cast<std::ptrdiff_t>(row) * frame.linesize[plane];
            if (profile == StreamProfile::main10PQ || profile == StreamProfile::main10HLG) {
                auto* wide = reinterpret_cast<std::uint16_t*>(to);
                // Two bits more per sample: 16 becomes 64 and 255 becomes 1020. Only the range is
                // widened; the colours are not converted to BT.2020.
                for (int x = 0; x < pw; ++x) wide[x] = static_cast<std::uint16_t>(from[x] << 2);
            } else if (plane != 0 && full) {
                for (int x = 0; x < pw; ++x) to[x] = from[x / 2];
            } else {
                std::memcpy(to, from, static_cast<std::size_t>(pw));
            }
        }
    }
}

} // namespace

HevcEncoder::HevcEncoder(const EncoderSettings& settings) : settings_(settings), codec_(std::make_unique<Codec>()) {}
// Defined here, where Codec is a complete type, as the unique_ptr needs to delete it.
HevcEncoder::~HevcEncoder() = default;

std::unique_ptr<HevcEncoder> HevcEncoder::open(const EncoderSettings& settings, std::string& error) {
    // Both sides must be even because chroma has half the width and height.
    if (settings.width < 16 || settings.height < 16 || settings.width % 2 || settings.height % 2 || settings.fps < 1) {
        error = "unusable picture size or frame rate";
        return nullptr;
    }
    HevcEncoderSetup::Settings setup;
    setup.width = settings.width;
    setup.height = settings.height;
    std::string colour;
    switch (settings.profile) {
    case StreamProfile::main:
        setup.pixelFormat = AV_PIX_FMT_YUV420P;
        break;
    case StreamProfile::main444:
        setup.pixelFormat = AV_PIX_FMT_YUV444P;
        break;
    case StreamProfile::main10PQ:
    case StreamProfile::main10HLG:
        setup.pixelFormat = AV_PIX_FMT_YUV420P10LE;
        // Starts with a colon because it is appended to the x265 parameters below. PQ and HLG
        // share the pixel format and the BT.2020 colours and differ only in the transfer curve.
        colour = std::string(":colorprim=bt2020:colormatrix=bt2020nc:transfer=") +
                 (settings.profile == StreamProfile::main10PQ ? "smpte2084" : "arib-std-b67");
        break;
    }
    setup.fps = settings.fps;
    setup.bitrate = settings.bitrate;
    // Ten seconds between regular key frames, for example 600 pictures at 60 fps; `encode` can ask
    // for one sooner.
    setup.gopSize = settings.fps * 10;
    setup.globalHeader = true; // parameter sets in extradata, not in every key frame
    setup.forcedIDR = true;
    // No B-frames, no lookahead and a single frame thread keep the encoder from holding pictures
    // back, which `encode` relies on when it fetches a packet right after sending one frame.
    setup.x265Params = "log-level=error:bframes=0:rc-lookahead=0:frame-threads=1:open-gop=0:repeat-headers=0:aud=0:info=0" + colour;
    auto context = HevcEncoderSetup::open(setup, error);
    if (!context) return nullptr;
    std::unique_ptr<HevcEncoder> encoder(new HevcEncoder(settings));
    auto& c = *encoder->codec_;
    c.context = context.release();
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.frame || !c.packet) {
        error = "out of memory";
        return nullptr;
    }
    auto* ctx = c.context;
    c.frame->format = ctx->pix_fmt;
    c.frame->width = ctx->width;
    c.frame->height = ctx->height;
    if (const int status = av_frame_get_buffer(c.frame, 0); status < 0) {
        error = "no picture buffer: " + averror(status);
        return nullptr;
    }
    if (ctx->extradata && ctx->extradata_size > 0) {
        encoder->parameterSets_ =
            parameterSetsIn(ByteView(ctx->extradata, static_cast<std::size_t>(ctx->extradata_size)));
    }
    return encoder;
}

std::optional<EncodedPicture> HevcEncoder::encode(const Picture& picture, bool forceKeyframe) {
    auto& c = *codec_;
    if (picture.width != settings_.width || picture.height != settings_.height) return std::nullopt;
    // The encoder may still hold a reference to the buffer of the last picture; this gives the
    // frame a buffer of its own before it is overwritten.
    if (av_frame_make_writable(c.frame) < 0) return std::nullopt;
    copyInto(picture, *c.frame, settings_.profile);
    // Counts pictures, not time, and rises by one for each picture handed over. A picture of the
    // wrong size is turned away earlier and uses no number.
    c.frame->pts = nextPts_++;
    c.frame->pict_type = forceKeyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(c.context, c.frame) < 0) return std::nullopt;

    // Zero latency: the access unit of this picture comes straight back.
    const int status = avcodec_receive_packet(c.context, c.packet);
    if (status < 0) return std::nullopt;
    const ByteView stream(c.packet->data, static_cast<std::size_t>(c.packet->size));
    // Fallback for an encoder that left no parameter sets in its extradata: they are taken from
    // the first stream.
    if (parameterSets_.sets.empty()) parameterSets_ = parameterSetsIn(stream);

    EncodedPicture out;
    std::vector<ByteView> units;
    for (const auto unit : AnnexB::units(stream)) {
        const int type = AnnexB::nalType(unit);
        if (type == AnnexB::vps || type == AnnexB::sps || type == AnnexB::pps || type == AnnexB::accessUnitDelimiter) {
            continue; // parameter sets travel as their own message
        }
        if (AnnexB::isRandomAccess(type)) out.isKeyframe = true;
        units.push_back(unit);
    }
    // `units` only points into the packet, so the payload has to be built before the packet is
    // released.
    out.payload = AnnexB::lengthPrefixed(units, 4);
    av_packet_unref(c.packet);
    return out;
}

} // namespace tovi::testhost
