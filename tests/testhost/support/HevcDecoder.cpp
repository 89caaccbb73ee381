/*
 * Turns length-prefixed HEVC access units into pictures through libavcodec. The stored parameter
 * sets go in front of every access unit, and the whole is rewritten with start codes and sent as
 * one packet. One frame is then read back and its first plane copied out. Without sets, decode()
 * returns nothing.
 */
#include "support/HevcDecoder.h"

#include "testhost/CodecParts.h"

#include <cstring>

#include "tovi/core/AnnexB.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tovi::testhost::testing {

struct HevcDecoder::Codec : CodecParts {};

HevcDecoder::HevcDecoder() : codec_(std::make_unique<Codec>()) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    codec_->context = avcodec_alloc_context3(codec);
    // Low delay and a single thread keep frame threading from holding pictures back, since
    // decode() asks for the frame right after sending its packet.
    codec_->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    codec_->context->thread_count = 1;
    avcodec_open2(codec_->context, codec, nullptr);
    codec_->frame = av_frame_alloc();
    codec_->packet = av_packet_alloc();
}

// Defined here because unique_ptr needs the complete Codec to delete it.
HevcDecoder::~HevcDecoder() = default;

std::optional<DecodedPicture> HevcDecoder::decode(ByteView accessUnit) {
    const auto length = sets_ ? sets_->nalUnitHeaderLength : 4;
    auto units = AnnexB::splitLengthPrefixed(accessUnit, length);
    if (!units || !sets_) return std::nullopt;
    std::vector<ByteView> all;
    for (const auto& set : sets_->sets) all.emplace_back(set);
    all.insert(all.end(), units->begin(), units->end());
    Bytes stream = AnnexB::withStartCodes(all);
    // libavcodec may read past the end of the data, so zeroed padding follows it and is left out
    // of the packet size.
    stream.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);

    auto& c = *codec_;
    c.packet->data = stream.data();
    c.packet->size = static_cast<int>(stream.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    const int sent = avcodec_send_packet(c.context, c.packet);
    av_packet_unref(c.packet);
    if (sent < 0) return std::nullopt;
    if (avcodec_receive_frame(c.context, c.frame) < 0) return std::nullopt;
    DecodedPicture picture{c.frame->width, c.frame->height, {}, c.frame->format, c.frame->color_trc};
    picture.luma.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int row = 0; row < picture.height; ++row) {
        // Rows are copied singly because linesize can exceed the width.
        std::memcpy(picture.luma.data() + static_cast<std::size_t>(row) * picture.width,
                    c.frame->data[0] + static_cast<std::ptrdiff_t>(row) * c.frame->linesize[0],
                    static_cast<std::size_t>(picture.width));
    }
    av_frame_unref(c.frame);
    return picture;
}

} // namespace tovi::testhost::testing
