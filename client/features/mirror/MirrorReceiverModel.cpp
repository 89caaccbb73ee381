/*
 * Connects the mirror receiver to the Qt screens: their commands go to the receiver, and its
 * callbacks return as video for the stream, a still image or a change signal. HEVC stills go
 * straight into the stream, while image bytes are decoded on a separate thread and come back to
 * the main thread. Both share one display, so showing an HEVC still first clears the image. A
 * failed decode on either path is reported to the receiver with a session id.
 */
#include "MirrorReceiverModel.h"

#include <arpa/inet.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

#include <mutex>

#include "MirrorMovieFile.h"
#include "qtsupport/QtMainScheduler.h"
#include "tovi/media/ToviDesktopMedia.h"
#include "tovi/mirror/ToviMirrorInvite.h"
#include "tovi/net/InterfaceCatalog.h"
#include "video/HevcConfiguration.h"
#include "video/VideoStream.h"

namespace tovi {

MirrorReceiverModel::Seams MirrorReceiverModel::desktop() {
    Seams seams;
    seams.makePlayer = [](Scheduler& main) { return ToviAudioPlayer::create(main, ToviDesktopMedia::audioOutputs()); };
    seams.makeMovie = [](const MirrorStill& first, const std::filesystem::path& folder) {
        return MirrorMovieFile::create(first, folder);
    };
    return seams;
}

MirrorReceiverModel::MirrorReceiverModel(Seams seams, QObject* parent)
    : QObject(parent), main_(std::make_unique<QtMainScheduler>()), stream_(std::make_unique<VideoStream>()) {
    ToviMirrorReceiver::Seams core;
    core.thread = seams.thread;
    // The callbacks hold plain pointers to members of this model. That works because the
    // destructor destroys the receiver, which holds the callbacks, before the scheduler and the
    // stream go.
    Scheduler* main = main_.get();
    if (seams.makePlayer) core.makePlayer = [make = seams.makePlayer, main] { return make(*main); };
    core.makeMovie = std::move(seams.makeMovie);
    VideoStream* stream = stream_.get();
    core.show = [this, stream](const MirrorStill& still, const Uuid& session) {
        // The stream's failure callback names no session, so the one last shown is remembered for
        // it.
        shownSession_ = session;
        setStill({});
        stream->apply(still.sets, false);
        stream->enqueue(still.picture, true, false);
    };
    core.blank = [this, stream] {
        stream->clear();
        setStill({});
    };
    core.showImage = [this](const Bytes& bytes, const Uuid& session) { decodeImage(bytes, session); };
    core.stillSize = [](const MirrorStill& still) { return hevcPictureSize(still.sets); };
    receiver_ = ToviMirrorReceiver::make(*main_, std::move(core));
    receiver_->changed = [this] { emit changed(); };
    stream_->onDecodeFailure = [this] { receiver_->pictureFailed(shownSession_); };
    refreshHosts();
}

// A single slot between the main thread and the decoding thread. A filled slot also means that a
// decode is posted and has not yet taken its picture.
struct MirrorReceiverModel::WaitingImage {
    std::mutex lock;
    std::optional<std::pair<Bytes, Uuid>> newest;
};

// Pictures that arrive faster than they decode replace one another instead of queueing. If A, B
// and C come while the thread is busy, A posts a job, B and C only overwrite the slot, and that
// one job decodes C.
void MirrorReceiverModel::decodeImage(const Bytes& bytes, const Uuid& session) {
    if (!decoding_) decoding_ = std::make_shared<ThreadScheduler>("tovi.mirror.pictures");
    if (!waitingImage_) waitingImage_ = std::make_shared<WaitingImage>();
    {
        std::lock_guard hold(waitingImage_->lock);
        const bool posted = waitingImage_->newest.has_value();
        waitingImage_->newest = std::pair{bytes, session};
        if (posted) return; // the decode to come takes the newest
    }
    // The job holds the slot and the model weakly, so one that starts after the model is gone
    // finds no slot and ends.
    decoding_->post([waiting = std::weak_ptr<WaitingImage>(waitingImage_), self = QPointer<MirrorReceiverModel>(this)] {
        const auto slot = waiting.lock();
        if (!slot) return;
        std::optional<std::pair<Bytes, Uuid>> job;
        {
            std::lock_guard hold(slot->lock);
            // Taking the picture empties the slot under the lock, so a picture that arrives during
            // this decode posts a job of its own.
            job = std::exchange(slot->newest, std::nullopt);
        }
        if (!job) return;
        const Bytes& bytes = job->first;
        const Uuid session = job->second;
        // fromRawData does not copy: the bytes stay in job, which has to outlive the buffer and
        // the reader.
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true); // the picture's orientation
        QSize size = reader.size();
        // Limits the longer side before decoding, so a huge picture is not first unpacked at full
        // size. Twice as wide as high, it becomes imageSide by half of imageSide; smaller pictures
        // are not enlarged.
        if (size.isValid() && std::max(size.width(), size.height()) > imageSide) reader.setScaledSize(size.scaled(imageSide, imageSide, Qt::KeepAspectRatio));
        QImage image = reader.read();
        // The result is posted to the application's thread, and self is looked at only there,
        // where the model lives; it may have gone during the decode.
        QMetaObject::invokeMethod(qApp, [self, session, image = std::move(image)]() mutable {
            if (!self) return;
            if (image.isNull()) {
                self->receiver_->pictureFailed(session);
                return;
            }
            if (session != self->receiver_->sessionID()) return; // a later run's picture blanked it
            self->setStill(std::move(image));
        });
    });
}

void MirrorReceiverModel::setStill(QImage image) {
    // Clearing an already empty image emits nothing, which matters because each HEVC still clears
    // it.
    if (image.isNull() && still_.isNull()) return;
    still_ = std::move(image);
    emit stillChanged();
}

MirrorReceiverModel::~MirrorReceiverModel() {
    // Both callbacks are taken off first, so stopping the receiver cannot emit a change or report
    // a failure from a model being destroyed. The decoding thread goes after the receiver, whose
    // showImage callback could otherwise start it again.
    receiver_->changed = nullptr;
    stream_->onDecodeFailure = nullptr;
    receiver_->stop("");
    receiver_.reset();
    decoding_.reset();
}

QString MirrorReceiverModel::invite() const {
    const auto& invite = receiver_->state().invite;
    return invite ? QString::fromStdString(*invite) : QString();
}

QObject* MirrorReceiverModel::streamObject() const { return stream_.get(); }

QUrl MirrorReceiverModel::moviesFolder() const {
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

void MirrorReceiverModel::start(const QString& host, bool withAudio) {
    receiver_->start(host.trimmed().toStdString(), withAudio);
}

void MirrorReceiverModel::watch(const QString& code) { receiver_->watch(code.toStdString()); }

void MirrorReceiverModel::recordCamera(const QUrl& folder, const QString& session) {
    // The session comes back from the screen as text. Text that is no id, or a folder that is not
    // local, ends the request without a recording.
    const auto id = Uuid::parse(session.toStdString());
    if (!id || !folder.isLocalFile()) return;
    receiver_->recordCamera(folder.toLocalFile().toStdString(), *id);
}

void MirrorReceiverModel::refreshHosts() {
    QStringList found;
    for (const auto& address : net::addressSnapshot()) {
        if (!address.up) continue;
        // Sized for the longest IPv6 text, which also holds an IPv4 address.
        char text[INET6_ADDRSTRLEN] = {};
        const int family = address.address.size() == 4 ? AF_INET : AF_INET6;
        // Four bytes are IPv4 and sixteen are IPv6; other lengths are skipped before inet_ntop
        // reads the bytes.
        if (address.address.size() != 4 && address.address.size() != 16) continue;
        if (!inet_ntop(family, address.address.data(), text, sizeof text)) continue;
        const QString host = QString::fromLatin1(text);
        // One address can appear on several interfaces, so it is listed once, in the order found.
        if (ToviMirrorInvite::isTailIP(text) && !found.contains(host)) found.push_back(host);
    }
    // An equal list in the same order emits nothing, so a repeated refresh does not disturb the
    // screen's choice.
    if (found == hosts_) return;
    hosts_ = found;
    emit hostsChanged();
}

} // namespace tovi
