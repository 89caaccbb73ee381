/*
 * Opens a movie, takes the first video stream and copies its declared properties into a plain
 * struct. It then reads the packets once from start to end, noting each video packet's time and
 * key flag and passing it to a decoder. A file that cannot be opened or understood leaves opened
 * false and the other fields at their defaults. Without a usable decoder the packets are still
 * listed and decoded stays 0.
 */
#pragma once

// Reads a written movie back with libavformat, and decodes it, the way a player would.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tovi::testing {

struct MovieProbe {
    bool opened = false;
    std::string format;       // the demuxer's names
    int tracks = 0;           // all streams
    int videoTracks = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::uint32_t tag = 0;
    int width = 0;
    int height = 0;
    std::vector<std::int64_t> times; // presentation times of the video packets, in file order
    std::vector<bool> keys;
    AVRational timeBase{0, 1};
    int decoded = 0;          // pictures the decoder produced
    int decodeErrors = 0;

    bool increasing() const {
        // Two equal times already count as a failure. No packets, or a single one, pass, so
        // callers check the number of frames as well.
        for (std::size_t i = 1; i < times.size(); ++i)
            if (times[i] <= times[i - 1]) return false;
        return true;
    }
    std::size_t frames() const { return times.size(); }
};

inline MovieProbe probeMovie(const std::filesystem::path& path) {
    MovieProbe probe;
    AVFormatContext* format = nullptr;
    // On failure this call frees the context itself; once it has succeeded, every way out has to
    // close the input.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return probe;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return probe;
    }
    probe.opened = true;
    probe.format = format->iformat->name;
    probe.tracks = static_cast<int>(format->nb_streams);
    int video = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        ++probe.videoTracks;
        if (video < 0) video = static_cast<int>(i);
    }
    AVCodecContext* decoder = nullptr;
    if (video >= 0) {
        const auto* par = format->streams[video]->codecpar;
        probe.codec = par->codec_id;
        probe.tag = par->codec_tag;
        probe.width = par->width;
        probe.height = par->height;
        probe.timeBase = format->streams[video]->time_base;
        if (const auto* codec = avcodec_find_decoder(par->codec_id)) {
            decoder = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoder, par);
            // Freeing also sets the pointer to null, which switches off decoding below but not the
            // listing of packets.
            if (avcodec_open2(decoder, codec, nullptr) < 0) avcodec_free_context(&decoder);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            ++probe.decoded;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video) {
            probe.times.push_back(packet->pts);
            probe.keys.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            if (decoder) {
                if (avcodec_send_packet(decoder, packet) < 0) ++probe.decodeErrors;
                drain();
            }
        }
        av_packet_unref(packet);
    }
    if (decoder) {
        // A null packet tells the decoder that the stream is over, so it gives out pictures it was
        // still holding back for reordering.
        avcodec_send_packet(decoder, nullptr);
        drain();
        avcodec_free_context(&decoder);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return probe;
}

} // namespace tovi::testing
