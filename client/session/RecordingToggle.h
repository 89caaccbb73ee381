#pragma once

// The switch around the movie recorder: starts or stops a recording of the live stream, asks
// the Mac for a key frame to begin at, switches a motion-colour stream to full colour while the
// recorder needs it (and back afterwards, on the same connection only), and publishes the
// outcome. The recorder is an interface here; its callbacks may come on any thread and are
// moved to the main thread before they touch anything.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "session/SessionPort.h"

namespace tovi {

class MovieRecorder {
public:
    // A recording that a failure ended after pictures were written: the movie of those, and why.
    struct CutShort {
        std::filesystem::path movie;
        std::string reason;
    };
    // The movie, or why it failed, or the movie up to a failure.
    using Result = std::variant<std::filesystem::path, std::string, CutShort>;
    virtual ~MovieRecorder() = default;
    // Arms a recording. `remoteProRes`, when given, asks for the Mac's full-colour pictures.
    virtual void begin(std::function<void()> remoteProRes, std::function<void(Result)> completion) = 0;
    // Ends the recording; the completion reports the movie.
    virtual void finish() = 0;
};

struct ColorSwitches {
    std::function<bool()> motionColor = [] { return false; };
    std::function<bool()> fullColor = [] { return false; };
    std::function<void(bool)> setFullColor = [](bool) {};
    std::function<void(bool)> setMotionColor = [](bool) {};
};

class RecordingToggle : public std::enable_shared_from_this<RecordingToggle> {
public:
    RecordingToggle(SessionPort port, ColorSwitches colors, std::shared_ptr<MovieRecorder> recorder)
        : port_(std::move(port)), colors_(std::move(colors)), recorder_(std::move(recorder)) {}
    ~RecordingToggle();

    bool recording() const { return recording_; }
    const std::optional<std::filesystem::path>& capturedMovie() const { return capturedMovie_; }
    const std::optional<std::string>& mediaError() const { return mediaError_; }
    // The screens have handled the movie.
    void clearCapturedMovie() { capturedMovie_.reset(); }

    void toggleRecording();
    // The session ended, or the Mac cannot send full colour: a running recording is finished as
    // by the stop, and what was written is kept.
    void tornDown();
    // A failure of saving the movie, shown with the recording's own.
    void setMediaError(std::optional<std::string> error) { mediaError_ = std::move(error); }
    // What the screens say of a movie that a failure cut short.
    static std::string cutShortText(const std::string& reason);

    std::function<void()> changed = [] {};

private:
    SessionPort port_;
    ColorSwitches colors_;
    std::shared_ptr<MovieRecorder> recorder_;
    bool recording_ = false;
    std::optional<std::filesystem::path> capturedMovie_;
    std::optional<std::string> mediaError_;
};

} // namespace tovi
