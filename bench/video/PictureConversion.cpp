// CPU cost of the software scene graph's per-pixel conversion (HDR and depths the plane library
// has no routine for), per picture at the size a 1280 x 800 window shows a 1080p stream: CPU time
// of the whole process (all bands) and wall time, median of the runs, for PQ, HLG and 12-bit SDR.
//
//   bench_PictureConversion [--runs N] [--size WxH]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "video/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace tovi;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A picture with a gradient in every plane, so the curves see the whole signal range.
std::shared_ptr<VideoPicture> makePicture(AVPixelFormat format, int width, int height, const VideoColor& color) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const bool chroma420 = format == AV_PIX_FMT_YUV420P10LE || format == AV_PIX_FMT_YUV420P12LE;
    const int maximum = format == AV_PIX_FMT_YUV420P10LE ? 1023 : 4095;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane && chroma420 ? (width + 1) / 2 : width, h = plane && chroma420 ? (height + 1) / 2 : height;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane]);
            for (int x = 0; x < w; ++x)
                row[x] = static_cast<std::uint16_t>((plane == 0 ? x + y : plane == 1 ? x : y) * maximum / (w + h));
        }
    }
    return VideoPicture::planar(std::move(frame), color);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 30, width = 1280, height = 720;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
    }
    struct Row {
        const char* name;
        AVPixelFormat format;
        VideoColor color;
    };
    const Row rows[] = {
        {"PQ, BT.2020, 10-bit 4:2:0", AV_PIX_FMT_YUV420P10LE, VideoColor::hdr10(false)},
        {"HLG, BT.2020, 10-bit 4:2:0", AV_PIX_FMT_YUV420P10LE, VideoColor{VideoMatrix::bt2020, false, VideoTransfer::hlg, true}},
        {"SDR, BT.709, 12-bit 4:4:4", AV_PIX_FMT_YUV444P12LE, VideoColor{}},
    };
    std::printf("%dx%d, median of %d conversions\n\n| picture | CPU ms | wall ms | CPU ns per pixel |\n|---|---|---|---|\n",
                width, height, runs);
    for (const Row& row : rows) {
        const auto picture = makePicture(row.format, width, height, row.color);
        if (!picture)
            continue;
        std::vector<double> cpu, wall;
        for (int i = 0; i < runs; ++i) {
            const double cpuStart = cpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            const QImage image = PictureConverter::toImage(*picture);
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            cpu.push_back((cpuSeconds() - cpuStart) * 1000.0);
            if (image.isNull())
                return 1;
        }
        std::sort(cpu.begin(), cpu.end());
        std::sort(wall.begin(), wall.end());
        const double c = cpu[cpu.size() / 2], w = wall[wall.size() / 2];
        std::printf("| %s | %.1f | %.1f | %.0f |\n", row.name, c, w, c * 1e6 / (double(width) * height));
    }
    return 0;
}
