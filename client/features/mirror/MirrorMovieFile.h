#pragma once

// The camera movie of a screen mirror on this desktop: the sharer's HEVC still pictures written
// as they arrive into a silent QuickTime movie (timescale 600), never decoded or compressed
// again. It writes inside the hidden folder ".Tovi-Camera-<ID>" of the chosen folder and moves
// the movie out as "Tovi-Camera-<ID>.mov" only once it is complete, so the folder never holds a
// half-written movie under its final name; the work folder goes whatever happens.

#include <filesystem>
#include <memory>

#include "MirrorCameraMovie.h"

namespace tovi {

class MovieWriter;

class MirrorMovieFile : public MirrorCameraMovie {
public:
    static constexpr int timescale = 600;

    // The movie's track is that of `first` (its parameter sets and size); `clock` is uptime
    // unless a test passes its own.
    static std::variant<std::shared_ptr<MirrorCameraMovie>, std::string> create(
        const MirrorStill& first, const std::filesystem::path& folder, std::function<Seconds()> clock = uptime);
    ~MirrorMovieFile() override;

    // The first picture is at time 0, later ones at their offset from creation. A picture of
    // other parameter sets (the sharer changed its size) has no place in this track: skipped.
    std::optional<std::string> append(const MirrorStill& still, Seconds at) override;
    // Closes the movie and moves it into place, then reports at once on the calling thread.
    void finish(std::function<void(Outcome)> completion) override;

private:
    MirrorMovieFile() = default;

    std::unique_ptr<MovieWriter> writer_;
    ParameterSets sets_;
    std::filesystem::path work_, url_;
    Seconds began_{0};
    bool first_ = true;
};

} // namespace tovi
