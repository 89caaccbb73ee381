/*
 * Presents the recording toggle's state to the window as Qt properties and settles what becomes of
 * a finished movie. The toggle owns the state; nothing is cached here, so the properties read it
 * afresh and a change signal makes the window ask again. Saving moves the file and then makes the
 * toggle forget it, while discarding or destroying the model deletes a movie that is still held.
 */
#include "RecordingBarModel.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <QDir>

#include "RecordingFolder.h"
#include "session/RecordingToggle.h"

namespace tovi {

namespace {

namespace fs = std::filesystem;

// Moves a file, across file systems as well; the source is removed only once the copy is whole.
std::error_code moveFile(const fs::path& from, const fs::path& to) {
    std::error_code code;
    fs::rename(from, to, code);
    // Only a move between file systems falls through to copying; success and other errors return
    // here.
    if (code != std::errc::cross_device_link) return code;
    code.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, code);
    if (code) {
        std::error_code ignored;
        fs::remove(to, ignored);
        return code;
    }
    // The copy is complete, so a source that cannot be removed does not turn the save into a
    // failure.
    std::error_code ignored;
    fs::remove(from, ignored);
    return {};
}

} // namespace

RecordingBarModel::RecordingBarModel(std::shared_ptr<RecordingToggle> toggle, QString videosFolder, QObject* parent)
    : QObject(parent), toggle_(std::move(toggle)), videosFolder_(std::move(videosFolder)) {}

RecordingBarModel::~RecordingBarModel() {
    if (const auto& movie = toggle_->capturedMovie()) {
        std::error_code ignored;
        fs::remove(*movie, ignored);
    }
}

bool RecordingBarModel::recording() const { return toggle_->recording(); }

bool RecordingBarModel::hasMovie() const { return toggle_->capturedMovie().has_value(); }

QUrl RecordingBarModel::movie() const {
    const auto& movie = toggle_->capturedMovie();
    return movie ? QUrl::fromLocalFile(QString::fromStdString(movie->string())) : QUrl();
}

QString RecordingBarModel::mediaError() const {
    const auto& error = toggle_->mediaError();
    return error ? QString::fromStdString(*error) : QString();
}

QUrl RecordingBarModel::suggestedFile() const {
    const auto& movie = toggle_->capturedMovie();
    if (!movie) return videosFolder();
    return QUrl::fromLocalFile(videosFolder_ + "/" + QString::fromStdString(readableMovieName(recordedAt(*movie))));
}

QUrl RecordingBarModel::prepareVideosFolder() const {
    if (!videosFolder_.isEmpty()) QDir().mkpath(videosFolder_);
    return videosFolder();
}

void RecordingBarModel::toggle() { toggle_->toggleRecording(); }

void RecordingBarModel::notify() {
    // Everyone who shows the recording (the settings panel, the view-only tools) hears of it.
    toggle_->changed();
    emit changed();
}

// The movie is forgotten only after the move succeeds, so after a failure the person can pick
// another place.
bool RecordingBarModel::save(const QUrl& destination) {
    const auto& movie = toggle_->capturedMovie();
    if (!movie) return false;
    auto fail = [this](const QString& why) {
        toggle_->setMediaError(why.toStdString());
        notify();
        return false;
    };
    const auto typed = typedDestination(destination.toString().toStdString(), QDir::homePath().toStdString());
    if (!typed) return fail("只能儲存到這台電腦上的資料夾");
    fs::path to = *typed;
    // "clip" becomes "clip.mov", but "clip.v2" already has an extension and stays as typed.
    if (to.extension().empty()) to += ".mov";
    // Renaming a file onto itself succeeds, so without this check the movie would be forgotten
    // while still lying in the recordings folder.
    if (to == *movie) return fail("請選擇錄影暫存資料夾以外的位置");
    if (const auto code = moveFile(*movie, to)) return fail("無法儲存錄影：" + QString::fromStdString(code.message()));
    toggle_->clearCapturedMovie();
    toggle_->setMediaError(std::nullopt);
    notify();
    return true;
}

void RecordingBarModel::discard(const QUrl& shown) {
    // Only the movie the bar offered; a bar drawn for another one does nothing.
    if (!toggle_->capturedMovie() || shown != movie()) return;
    std::error_code ignored;
    fs::remove(*toggle_->capturedMovie(), ignored);
    toggle_->clearCapturedMovie();
    notify();
}

} // namespace tovi
