#pragma once

// The device microphone as the Mac takes it: signed 16-bit little-endian mono at 48 kHz, cut
// into equal chunks (`ToviMicFormat`). The session lends it to the Mac while the user wants.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/media/CallMedia.h"

namespace tovi {

// What the session drives. `start` ends in chunks or one error text; either callback may run on
// any thread. `stop` is safe when not running.
class MicCapture {
public:
    using Chunk = std::function<void(Bytes)>;
    using Error = std::function<void(std::string)>;
    virtual ~MicCapture() = default;
    virtual void start(Chunk onPCM, Error onError) = 0;
    virtual void stop() = 0;
};

// The platform's microphone as the capture uses it; called on the capture's main thread.
class MicInput {
public:
    virtual ~MicInput() = default;
    // How the input delivers its sound; nothing when there is no usable input.
    virtual std::optional<ToviPCMFormat> format() = 0;
    // Starts delivering buffers in `format()` to `feed`, on a thread of the input's own; the
    // platform's description of the failure when it cannot. The feed outlives the input.
    virtual std::optional<std::string> open(CallCaptureFeed& feed) = 0;
    // Nothing reaches the feed once it returns.
    virtual void close() = 0;
};

class ToviMicCapture final : public MicCapture, public std::enable_shared_from_this<ToviMicCapture> {
public:
    static constexpr std::size_t chunkBytes = 1920; // 960 samples, 20 ms
    static constexpr std::string_view permissionRefused = "需要麥克風權限才能傳送語音到 Mac。";
    static constexpr std::string_view noInput = "找不到可用的麥克風輸入裝置。";
    static constexpr std::string_view noConverter = "無法初始化麥克風音訊格式轉換器。";
    static constexpr std::string_view startFailed = "啟動麥克風失敗：";

    // `main` runs the permission answer, the start and every error; the input's thread converts
    // and cuts the chunks and hands them to `onPCM`.
    static std::shared_ptr<ToviMicCapture> create(std::shared_ptr<Scheduler> main, std::unique_ptr<MicInput> input,
                                                  std::shared_ptr<ToviCapturePermission> permission);
    ~ToviMicCapture() override;
    ToviMicCapture(const ToviMicCapture&) = delete;
    ToviMicCapture& operator=(const ToviMicCapture&) = delete;

    // A second start while running is ignored (its callbacks are not used).
    void start(Chunk onPCM, Error onError) override;
    // Drops the bytes not yet handed out and closes the input.
    void stop() override;
    bool running() const;

    // Output frames one conversion of `frames` input frames at `rate` may make.
    static std::size_t outputCapacity(std::size_t frames, double rate);

    // Where the input delivers; tests feed sound here.
    CallCaptureFeed& feed();

private:
    class Tap;
    ToviMicCapture(std::shared_ptr<Scheduler> main, std::unique_ptr<MicInput> input,
                   std::shared_ptr<ToviCapturePermission> permission);
    void startInput(Chunk onPCM, Error onError);
    void inputFailed();

    std::shared_ptr<Scheduler> main_;
    std::shared_ptr<ToviCapturePermission> permission_;
    std::shared_ptr<Tap> tap_;          // outlives the input, which refers to it
    std::unique_ptr<MicInput> input_;
    Error onError_;                     // main thread
};

} // namespace tovi
