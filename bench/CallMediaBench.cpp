// The per-unit costs of the call's media: one camera-movie frame (letterbox, convert, encode,
// mux), and one microphone buffer resampled to speech. Both run in real time on their threads,
// so each must stay far below its unit's duration (0.125 s a picture, 10 ms a sound buffer).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tovi/media/CallCapture.h"
#include "tovi/media/ToviCameraMovie.h"
#include "tovi/core/Uuid.h"

using namespace tovi;

static void cameraMovieAppend(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-bench-" + Uuid::random().string());
    std::filesystem::create_directory(folder);
    double now = 0;
    auto created = ToviCameraMovie::create(ToviImage::filled(640, 480, 0, 0, 0), folder, [&] { return Seconds(now); });
    auto& movie = std::get<std::unique_ptr<ToviCameraMovie>>(created);
    // A picture of another shape, so every frame is letterboxed, with detail for the encoder.
    auto picture = ToviImage::filled(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0, 0, 0);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    for (auto _ : state) {
        now += 0.125;
        picture.pixels[static_cast<std::size_t>(now * 8) % picture.pixels.size()] ^= 0xFF;
        if (movie->append(picture)) state.SkipWithError("append failed");
    }
    movie->finish([](auto) {});
    std::filesystem::remove_all(folder);
}
BENCHMARK(cameraMovieAppend)->Args({640, 480})->Args({640, 360})->Unit(benchmark::kMillisecond);

namespace {

class NoDevice final : public CallCaptureDevice {
public:
    bool start(CallCaptureFeed&) override { return true; }
    void stop() override {}
};

} // namespace

static void speechFromMicrophone(benchmark::State& state) {
    auto queue = std::make_shared<ManualScheduler>();
    CallCapture capture(CallMediaKind::audio, std::make_unique<NoDevice>(), nullptr, queue);
    std::size_t delivered = 0;
    capture.start([&](Bytes unit) { delivered += unit.size(); }, [] {});
    queue->runPending();
    const ToviPCMFormat format{48000, 2, ToviPCMFormat::SampleType::float32, true};
    Bytes buffer(480 * 2 * 4); // 10 ms
    for (std::size_t i = 0; i < 960; ++i) {
        const float value = 0.3f * std::sin(static_cast<float>(i) * 0.05f);
        std::memcpy(buffer.data() + i * 4, &value, 4);
    }
    for (auto _ : state) {
        capture.feed().audio(format, buffer, 480);
        queue->runPending();
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(speechFromMicrophone)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
