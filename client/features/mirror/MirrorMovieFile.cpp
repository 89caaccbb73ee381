/*
 * Writes HEVC stills into a movie inside a hidden work folder and moves the file out when the
 * writer has closed it. create() fixes the track from the first picture without writing that
 * picture, so the caller still has to append it. Appends then add pictures with times taken from
 * one start moment. finish() ends the writing and reports the result; destroying the object
 * without it cancels the movie and removes the work folder.
 */
#include "MirrorMovieFile.h"

#include <cmath>
#include <system_error>

#include "MovieWriter.h"
#include "tovi/core/Uuid.h"
#include "tovi/media/ToviMediaError.h"
#include "video/HevcConfiguration.h"

namespace tovi {

namespace fs = std::filesystem;

std::variant<std::shared_ptr<MirrorCameraMovie>, std::string> MirrorMovieFile::create(
    const MirrorStill& first, const fs::path& folder, std::function<Seconds()> clock) {
    const auto size = hevcPictureSize(first.sets);
    const auto configuration = hevcConfigurationRecord(first.sets);
    if (!size || !configuration) return ToviMediaError::fileWriteUnknown().description;

    // The constructor is private, so make_shared cannot be used. From here on, an early return
    // destroys the object, and its destructor clears up the work folder.
    auto movie = std::shared_ptr<MirrorMovieFile>(new MirrorMovieFile());
    const std::string id = Uuid::random().string();
    movie->began_ = clock();
    movie->sets_ = first.sets;
    movie->work_ = folder / (".Tovi-Camera-" + id);
    movie->url_ = folder / ("Tovi-Camera-" + id + ".mov");
    std::error_code failed;
    // create_directory returns false without an error when the folder already exists, so both
    // results are checked.
    if (!fs::create_directory(movie->work_, failed) || failed) {
        movie->work_.clear(); // not ours: nothing to remove
        return failed ? failed.message() : ToviMediaError::fileWriteUnknown().description;
    }
    MovieTrack track;
    track.codec = MovieTrack::Codec::hevc;
    track.width = size->first;
    track.height = size->second;
    track.configuration = *configuration;
    track.timeBaseNum = 1;
    track.timeBaseDen = timescale;
    std::string error;
    movie->writer_ = MovieWriter::begin(movie->work_ / "video.mov", track, &error);
    if (!movie->writer_) return error.empty() ? ToviMediaError::fileWriteUnknown().description : error;
    return std::shared_ptr<MirrorCameraMovie>(std::move(movie));
}

// The writer is cancelled and released before its folder is removed. After finish() both are
// already empty, and nothing happens here.
MirrorMovieFile::~MirrorMovieFile() {
    if (writer_) writer_->cancel();
    writer_.reset();
    if (!work_.empty()) {
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
}

std::optional<std::string> MirrorMovieFile::append(const MirrorStill& still, Seconds at) {
    if (!writer_ || !writer_->open()) return ToviMediaError::fileWriteUnknown().description;
    // A skipped picture returns no error, so the caller can carry on with the recording.
    if (still.sets != sets_) return std::nullopt;
    // Times are in units of 1/600 s from creation: a picture 1.5 s after it gets 900. The first
    // one is put at 0 even if it came 0.4 s late, while later ones keep their full offset.
    const std::int64_t time = first_ ? 0 : static_cast<std::int64_t>(std::llround((at - began_).count() * timescale));
    std::string error;
    if (!writer_->append(still.picture, time, true, &error))
        return error.empty() ? ToviMediaError::fileWriteUnknown().description : error;
    first_ = false;
    return std::nullopt;
}

void MirrorMovieFile::finish(std::function<void(Outcome)> completion) {
    // The general error stands unless the writer gives a reason or the movie is in place. A second
    // call finds no writer and reports this too.
    Outcome outcome = ToviMediaError::fileWriteUnknown().description;
    std::string error;
    if (writer_ && writer_->finish(&error)) {
        std::error_code failed;
        // Both paths lie under the chosen folder, so this is a move by name, and the final name
        // appears with a complete file behind it.
        fs::rename(work_ / "video.mov", url_, failed);
        if (failed) outcome = failed.message();
        else outcome = url_;
    } else if (!error.empty()) {
        outcome = error;
    }
    writer_.reset();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
    work_.clear();
    // Called last, when the writer is closed and the work folder has been cleared.
    if (completion) completion(std::move(outcome));
}

} // namespace tovi
