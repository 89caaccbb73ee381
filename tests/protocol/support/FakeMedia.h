#pragma once

// Stand-ins for the platform's media, so the engines run in virtual time without devices.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "tovi/media/CallMedia.h"
#include "tovi/media/ToviAudioOutput.h"
#include "tovi/media/ToviPictureCoder.h"

namespace tovi::testing {

// An output whose buffers play back only when the test says so. `stop` reports the buffers it
// forgets as played, as a real engine does.
class FakeAudioOutput final : public ToviAudioOutput {
public:
    struct Shared {
        int starts = 0;
        bool running = false;
        std::optional<ToviMediaError> startError;
        std::deque<std::pair<std::vector<float>, Played>> queue;
        std::vector<std::vector<float>> scheduled; // everything ever scheduled, in order
        int sampleRate = 0, channels = 0;

        // Plays back the oldest buffer.
        void playOne() {
            auto played = std::move(queue.front().second);
            queue.pop_front();
            played();
        }
    };

    explicit FakeAudioOutput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::optional<ToviMediaError> start() override {
        ++shared_->starts;
        if (shared_->startError) return shared_->startError;
        shared_->running = true;
        return std::nullopt;
    }
    bool running() const override { return shared_->running; }
    void schedule(std::vector<float> samples, Played played) override {
        shared_->scheduled.push_back(samples);
        shared_->queue.emplace_back(std::move(samples), std::move(played));
    }
    void stop() override {
        shared_->running = false;
        while (!shared_->queue.empty()) shared_->playOne();
    }

    static ToviAudioOutputFactory factory(std::shared_ptr<Shared> shared) {
        return [shared](int rate, int channels) -> std::unique_ptr<ToviAudioOutput> {
            shared->sampleRate = rate;
            shared->channels = channels;
            return std::make_unique<FakeAudioOutput>(shared);
        };
    }

private:
    std::shared_ptr<Shared> shared_;
};

// "JPEG" coding that keeps the picture's size readable: 0xFF 0xD8, width and height as 16-bit
// big-endian numbers, then `padding` bytes. Anything else does not decode.
class FakePictureCoder final : public ToviPictureCoder {
public:
    std::size_t padding = 10;
    int encoded = 0;
    std::vector<std::pair<int, int>> sizes;

    std::optional<Bytes> jpeg(const ToviImage& image, double quality) override {
        ++encoded;
        lastQuality = quality;
        sizes.emplace_back(image.width, image.height);
        return encode(image.width, image.height, padding);
    }
    std::optional<ToviImage> thumbnail(ByteView bytes, int maxPixelSize) override {
        if (bytes.size() < 6 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
        int width = bytes[2] << 8 | bytes[3], height = bytes[4] << 8 | bytes[5];
        if (width == 0 || height == 0) return std::nullopt;
        const double scale = std::min(1.0, static_cast<double>(maxPixelSize) / std::max(width, height));
        return ToviImage::filled(std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale)),
                                 10, 20, 30);
    }

    static Bytes encode(int width, int height, std::size_t padding = 10) {
        Bytes out{0xFF, 0xD8, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                  static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height)};
        out.resize(out.size() + padding, 0x55);
        return out;
    }

    double lastQuality = 0;
};

// A device that starts (or refuses to) and remembers the feed it was given.
class FakeCaptureDevice final : public CallCaptureDevice {
public:
    struct Shared {
        bool refuse = false;
        int starts = 0, stops = 0;
        std::atomic<CallCaptureFeed*> feed{nullptr}; // set on the capture's queue, read by the test
    };
    explicit FakeCaptureDevice(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    bool start(CallCaptureFeed& feed) override {
        ++shared_->starts;
        if (shared_->refuse) return false;
        shared_->feed = &feed;
        return true;
    }
    void stop() override {
        ++shared_->stops;
        shared_->feed = nullptr;
    }

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace tovi::testing
