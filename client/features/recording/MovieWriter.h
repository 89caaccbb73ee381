#pragma once

// Writes one silent QuickTime movie with a single video track of pictures that are already
// compressed (HEVC or ProRes 4444); nothing is decoded or compressed again. Qt-free.
//
// Times are the caller's arrival times in ticks of the track's time base. They are kept strictly
// increasing: a time at or before the previous one is moved one tick past it, never refused. A
// picture the muxer refuses is reported and skipped; the movie written so far stays intact and
// `finish` still closes it into a playable file.
//
// Not thread-safe: one owner calls begin, append and finish in that order.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tovi/core/Bytes.h"

namespace tovi {

struct MovieTrack {
    enum class Codec { hevc, proRes4444 };
    Codec codec = Codec::hevc;
    int width = 0;
    int height = 0;
    // HEVC: the decoder configuration record (hvcC). Every picture is then a run of NAL units,
    // each prefixed by a big-endian length of the size the record announces.
    Bytes configuration;
    // The unit of the times handed to `append`: num/den seconds per tick.
    int timeBaseNum = 1;
    int timeBaseDen = 60000;
};

class MovieWriter {
public:
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Starts a movie at `path`, which must not exist yet: it is created exclusively with mode 0600.
    // Nothing (and `error` set, and no file left behind) when the track is unusable or the file
    // cannot be created.
    static std::unique_ptr<MovieWriter> begin(const std::filesystem::path& path, const MovieTrack& track,
                                              std::string* error = nullptr);

    // Appends one compressed picture. False when it was refused (empty, malformed: NAL lengths
    // that do not cover it exactly or a ProRes frame whose header disagrees, or the muxer failed
    // on it); the movie so far is unharmed and later pictures may still be appended.
    bool append(ByteView picture, std::int64_t time, bool keyframe, std::string* error = nullptr);

    // Closes the movie. True when the file is complete and holds at least one picture; otherwise
    // the file is deleted. Afterwards the writer takes nothing more.
    bool finish(std::string* error = nullptr);
    // Abandons the movie and deletes its file.
    void cancel();

    const std::filesystem::path& path() const { return path_; }
    std::int64_t pictures() const { return pictures_; }
    // The time the last written picture was stamped with (after any nudge); -1 before the first.
    std::int64_t lastTime() const { return lastTime_; }
    bool open() const { return context_ != nullptr; }

private:
    struct Context;
    MovieWriter() = default;
    void close(bool keep);

    std::filesystem::path path_;
    Context* context_ = nullptr;
    std::int64_t pictures_ = 0;
    std::int64_t lastTime_ = -1;
};

} // namespace tovi
