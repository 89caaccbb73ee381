// The decoder's own picture buffers: every picture decodes to the very samples it gets in
// libavcodec's own buffers, and the buffers of the pictures a stream holds at once are made
// before the first one is decoded, so no picture of the stream waits for new memory.

#include <cstring>
#include <deque>

#include "support/VideoTestSupport.h"
#include "video/HevcConfiguration.h"
#include "video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace tovi {
namespace {

using namespace tovi::testing;

// libavcodec with its own buffers, as the reference.
class PlainDecoder {
public:
    // `sets` must be ones hevcConfigurationRecord() accepts, because the record is used without a
    // check; a failed open is only noted in opened_, which the test asserts before decoding.
    PlainDecoder(const ParameterSets& sets, int threads) {
        const auto record = hevcConfigurationRecord(sets);
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
        context_ = avcodec_alloc_context3(codec);
        // avcodec_free_context() frees extradata too, so the memory must come from libavutil's
        // allocator. The zeroed padding lets the bit readers run past the end, and extradata_size
        // leaves it out.
        context_->extradata = static_cast<std::uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context_->extradata, record->data(), record->size());
        context_->extradata_size = static_cast<int>(record->size());
        context_->thread_count = threads;
        // Slice threads split one picture; frame threads would hold pictures back by some packets,
        // while decode() looks for a picture right after each packet.
        context_->thread_type = FF_THREAD_SLICE;
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        opened_ = avcodec_open2(context_, codec, nullptr) == 0;
    }
    ~PlainDecoder() { avcodec_free_context(&context_); }
    bool opened() const { return opened_; }
    // Null stands for an error as well as for a picture that is not ready yet.
    FramePtr decode(const AVPacket& packet) {
        FramePtr frame(av_frame_alloc());
        avcodec_send_packet(context_, &packet);
        if (avcodec_receive_frame(context_, frame.get()) != 0)
            return nullptr;
        return frame;
    }

private:
    AVCodecContext* context_ = nullptr;
    bool opened_ = false;
};

// The first differing row of the visible picture, or -1 when every sample matches.
int firstDifferentRow(const AVFrame& a, const AVFrame& b) {
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a.format));
    // Samples deeper than 8 bits take two bytes each, so a 64-sample row of a 10-bit picture is
    // compared over 128 bytes.
    const int bytes = format->comp[0].depth > 8 ? 2 : 1;
    // Counting components as planes holds for fully planar formats; NV12, for one, has three
    // components in two planes.
    for (int plane = 0; plane < format->nb_components; ++plane) {
        const int width = plane ? AV_CEIL_RSHIFT(a.width, format->log2_chroma_w) : a.width;
        const int height = plane ? AV_CEIL_RSHIFT(a.height, format->log2_chroma_h) : a.height;
        // Rows are compared one by one because the two buffers may differ in stride, and the
        // padding behind the visible width is not part of the picture.
        for (int y = 0; y < height; ++y)
            if (std::memcmp(a.data[plane] + static_cast<std::ptrdiff_t>(y) * a.linesize[plane],
                            b.data[plane] + static_cast<std::ptrdiff_t>(y) * b.linesize[plane],
                            static_cast<std::size_t>(width * bytes)) != 0)
                return y;
    }
    return -1;
}

TEST(DecoderBuffers, PicturesMatchLibavcodecsOwnBuffersAndFindTheirBuffersReady) {
    for (const char* name : {"main8.hevc", "main10.hevc", "main444.hevc", "main444-10.hevc", "motion.hevc"}) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(threads) + " slice threads");
            const auto hevc = fixtureStream(name);
            int status = 0;
            auto decoder = VideoDecoder::hevc(hevc.sets, threads, status);
            ASSERT_TRUE(decoder) << status;
            PlainDecoder plain(hevc.sets, threads);
            ASSERT_TRUE(plain.opened());
            const int ready = decoder->buffersMade();
            EXPECT_EQ(ready, 4 * 3) << "four pictures of three planes, before the first picture";
            std::deque<FramePtr> held; // the slot's picture and the one being drawn
            int pictures = 0;
            for (const auto& unit : hevc.pictures) {
                const auto packet = makePacket(unit.data);
                auto result = decoder->decode(*packet);
                FramePtr expected = plain.decode(*packet);
                ASSERT_EQ(result.outcome == VideoDecoder::Outcome::picture, expected != nullptr);
                if (!expected)
                    continue;
                ++pictures;
                // Format and size are settled first, because firstDifferentRow() walks both frames
                // by the first one's dimensions and could read outside the second.
                ASSERT_EQ(result.frame->format, expected->format);
                ASSERT_EQ(result.frame->width, expected->width);
                ASSERT_EQ(result.frame->height, expected->height);
                EXPECT_EQ(firstDifferentRow(*result.frame, *expected), -1) << "picture " << pictures;
                // A held frame keeps its buffers from being reused. From the third picture on, two
                // older ones are still held while the next decodes.
                held.push_back(std::move(result.frame));
                if (held.size() > 2)
                    held.pop_front();
            }
            // With fewer than three pictures no decode would run with two frames held, and the
            // buffer count below would prove little.
            EXPECT_GE(pictures, 3);
            EXPECT_EQ(decoder->buffersMade(), ready) << "no picture waited for a new buffer";
        }
    }
}

} // namespace
} // namespace tovi
