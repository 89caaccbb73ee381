#pragma once

// The silent movie of a broadcast camera's pictures, as the receiver drives it; the app's
// implementation writes the still images as they arrive (never decoded or compressed again).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "MirrorFrames.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class MirrorCameraMovie {
public:
    // The finished movie's file, or the text of what went wrong.
    using Outcome = std::variant<std::filesystem::path, std::string>;

    virtual ~MirrorCameraMovie() = default;
    // Appends one picture that arrived at `at` (uptime); the error's text when it cannot.
    virtual std::optional<std::string> append(const MirrorStill& still, Seconds at) = 0;
    // Ends the movie and reports it exactly once, on any thread. The movie keeps itself alive
    // until it has reported.
    virtual void finish(std::function<void(Outcome)> completion) = 0;
};

// Makes a movie in `folder` for pictures like `first` (which it does not append); the error's
// text when it cannot.
using MirrorMovieFactory = std::function<std::variant<std::shared_ptr<MirrorCameraMovie>, std::string>(
    const MirrorStill& first, const std::filesystem::path& folder)>;

} // namespace tovi
