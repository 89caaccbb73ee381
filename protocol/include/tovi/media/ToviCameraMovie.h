#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "tovi/core/Scheduler.h"
#include "tovi/files/SecurityScopedAccess.h"
#include "tovi/media/ToviImage.h"
#include "tovi/media/ToviMediaError.h"

namespace tovi {

// Writes still pictures, as they arrive, into an H.264 QuickTime movie (no sound, timescale 600)
// in a folder the user chose. It writes inside the hidden folder ".Tovi-Camera-<ID>" there and
// moves the movie out as "Tovi-Camera-<ID>.mov" only when it is complete, so the folder never
// holds a half-written movie under its final name. Used from one thread at a time.
class ToviCameraMovie {
public:
    using Clock = std::function<Seconds()>;
    using Completion = std::function<void(ToviMediaResult<std::filesystem::path> movie)>;

    static constexpr int timescale = 600;

    // Prepares the folders and the writer; `first` gives the size only (each side rounded up to
    // even) and is not appended. Access to `folder` is held from here until the movie is finished
    // or dropped. `clock` is uptime unless a test passes its own.
    static ToviMediaResult<std::unique_ptr<ToviCameraMovie>> create(
        const ToviImage& first, const std::filesystem::path& folder, Clock clock = uptime,
        std::shared_ptr<SecurityScopedAccess> access = SecurityScopedAccess::system());
    ~ToviCameraMovie();
    ToviCameraMovie(const ToviCameraMovie&) = delete;
    ToviCameraMovie& operator=(const ToviCameraMovie&) = delete;

    // Letterboxes the picture on black into the movie's size and appends it: the first frame at
    // time 0, later ones at their offset from creation, always later than the frame before.
    std::optional<ToviMediaError> append(const ToviImage& image);
    // Ends the movie and reports it (or why there is none) exactly once, here on the calling
    // thread. With no frame appended nothing is left behind and an error is reported.
    void finish(Completion completion);

    int width() const;
    int height() const;
    const std::filesystem::path& url() const;
    const std::filesystem::path& work() const;

    struct Writer;

private:
    explicit ToviCameraMovie(std::unique_ptr<Writer> writer);
    std::unique_ptr<Writer> writer_;
};

} // namespace tovi
