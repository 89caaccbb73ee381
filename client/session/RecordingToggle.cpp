/*
 * Drives one recording from start to outcome. toggleRecording() arms the recorder with two
 * callbacks, and both post to the main thread and hold this object only weakly. They share a flag
 * that tells the completion whether the colour mode was switched for this recording. The
 * completion clears recording_ and leaves a movie, an error text or both.
 */
#include "session/RecordingToggle.h"

#include <system_error>

namespace tovi {

RecordingToggle::~RecordingToggle() = default;

void RecordingToggle::toggleRecording() {
    if (!recorder_) return;
    if (recording_) {
        // recording_ stays true until the completion has run on the main thread.
        recorder_->finish();
        return;
    }
    // A finished movie must be cleared first, or a new recording would replace its path before the
    // screens handled it.
    if (capturedMovie_) return;
    mediaError_.reset();
    recording_ = true;
    changed();
    std::weak_ptr<const SessionConnection> connection = port_.currentConnection();
    auto switched = std::make_shared<bool>(false);
    auto main = port_.main;
    std::weak_ptr<RecordingToggle> weak = weak_from_this();
    auto sameConnection = [connection](RecordingToggle& self) {
        auto start = connection.lock();
        return start && start == self.port_.currentConnection();
    };
    std::function<void()> proRes;
    if (colors_.motionColor()) {
        proRes = [main, weak, switched, sameConnection] {
            main->post([weak, switched, sameConnection] {
                auto self = weak.lock();
                // The request waited in the main queue, so the connection, the recording and the
                // colour mode are checked again before switching.
                if (!self || !sameConnection(*self) || !self->recording_ || !self->colors_.motionColor()) return;
                *switched = true;
                self->colors_.setFullColor(true);
            });
        };
    }
    recorder_->begin(std::move(proRes), [main, weak, switched, sameConnection](MovieRecorder::Result result) {
        main->post([weak, switched, sameConnection, result = std::move(result)] {
            auto self = weak.lock();
            if (!self) {
                // Nobody is left to offer the movie: it must not stay behind.
                const auto* path = std::get_if<std::filesystem::path>(&result);
                if (const auto* cut = std::get_if<MovieRecorder::CutShort>(&result)) path = &cut->movie;
                if (path) {
                    std::error_code ignored;
                    std::filesystem::remove(*path, ignored);
                }
                return;
            }
            self->recording_ = false;
            // Motion colour returns only if this recording switched it off and full colour is
            // still on, so a change made meanwhile is respected.
            if (sameConnection(*self) && *switched && self->colors_.fullColor()) self->colors_.setMotionColor(true);
            if (const auto* path = std::get_if<std::filesystem::path>(&result)) {
                self->capturedMovie_ = *path;
            } else if (const auto* cut = std::get_if<MovieRecorder::CutShort>(&result)) {
                // The movie up to the failure is offered like any other, with the failure said.
                self->capturedMovie_ = cut->movie;
                self->mediaError_ = cutShortText(cut->reason);
            } else {
                self->mediaError_ = std::get<std::string>(result);
            }
            self->changed();
        });
    });
    // Sent after begin(), so the recorder is already armed when the key frame arrives.
    port_.send(StreamMessageKind::toviKeyframe, {});
}

std::string RecordingToggle::cutShortText(const std::string& reason) {
    std::string why = reason;
    // The reason is placed inside brackets in mid-sentence, so its closing full stop is cut off,
    // by its length in bytes.
    if (why.ends_with("。")) why.resize(why.size() - std::string_view("。").size());
    return "錄影中途出錯（" + why + "），已保留出錯前錄下的畫面。";
}

void RecordingToggle::tornDown() {
    if (recording_ && recorder_) recorder_->finish();
}

} // namespace tovi
