#pragma once

// The stream recorder: writes the pictures the display path shows into a silent QuickTime movie.
// HEVC and ProRes 4444 colour pictures are written as they arrive; decoded 4:4:4 motion pictures
// are compressed to ProRes 4444 here, and when that cannot run the recorder asks the Mac (through
// the hook `begin` was given) for ProRes colour pictures instead.
//
// The movie starts at the first keyframe after `begin`, stamped with arrival times counted from
// it at 1/60000 s. A change of codec, size or parameter sets ends it (saved). One picture the
// writer refuses costs the pictures up to the next keyframe, never the movie written so far.
//
// `append` comes on the display path's decode thread, `begin` and `finish` on the main thread;
// one lock serialises them. Decoded pictures are compressed one at a time on the recorder's own
// thread (started at the first one), so the display path never waits for the compressor; at most
// two wait for it, and a picture that finds them waiting is left out of the movie. `finish`
// leaves out the pictures still waiting. The completion is called with the lock held (from
// `finish`, `append` or the compressor's thread) and must only schedule work elsewhere.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "session/RecordingToggle.h"
#include "tovi/core/ParameterSets.h"
#include "video/MovieSampleSink.h"

namespace tovi {

class MovieWriter;
class ToviRGBMovieEncoder;

class ToviMovieRecorder final : public MovieSampleSink, public MovieRecorder {
public:
    struct Seams {
        // The folder the movie is written in, made private to this account; nothing (and why) when
        // there is none.
        std::function<std::optional<std::filesystem::path>(std::string*)> folder;
        // Seconds of a monotonic clock.
        std::function<double()> now;
        // The ProRes 4444 compressor for decoded pictures of one size; nothing when it cannot run.
        std::function<std::unique_ptr<ToviRGBMovieEncoder>(int, int)> makeEncoder;
    };
    // The movies go into `folder` (made 0700 at the first recording).
    explicit ToviMovieRecorder(std::filesystem::path folder);
    explicit ToviMovieRecorder(Seams seams);
    ~ToviMovieRecorder() override;

    // MovieRecorder
    void begin(std::function<void()> remoteProRes, std::function<void(Result)> completion) override;
    void finish() override;
    // MovieSampleSink
    void append(const Sample& sample, bool keyframe) override;
    // Returns once the pictures handed to the compressor so far are written (tests, benchmarks).
    void drain();

    // Texts of the two failures the session shows.
    static const char* const cannotWrite;
    static const char* const unsupported;

private:
    struct Format {
        Codec codec = Codec::hevc; // image pictures are written as proRes
        int width = 0;
        int height = 0;
        ParameterSets sets;
        bool operator==(const Format&) const = default;
    };
    struct Pending {
        PictureRef picture;
        double arrival = 0;
        std::uint64_t generation = 0; // of the recording it was taken for
    };
    static constexpr std::size_t maxPending = 2;
    void compressLoop();
    void compressLocked(const Pending& job, std::unique_lock<std::mutex>& guard);
    void writeLocked(const Format& format, ByteView data, bool keyframe, double now, bool decoded);
    void failedLocked(bool decoded, std::string error);
    void finishLocked(std::optional<std::string> error);
    void fallBackLocked();
    // Starts the writer for a keyframe of `format`; false with `error` set when it cannot.
    bool startLocked(const Format& format, std::string& error);

    Seams seams_;
    std::mutex lock_;
    std::function<void(Result)> completion_;
    std::unique_ptr<MovieWriter> writer_;
    std::optional<Format> format_;
    double origin_ = 0;
    bool needsKeyframe_ = true;
    std::shared_ptr<ToviRGBMovieEncoder> rgbEncoder_; // shared with a compression in progress
    std::function<void()> remoteProRes_;
    bool waitingForProRes_ = false;
    // The compressor's thread and its queue.
    std::deque<Pending> pending_;
    std::uint64_t generation_ = 0; // a new one with every begin, end and fallback
    bool busy_ = false;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::thread compressor_;
};

} // namespace tovi
