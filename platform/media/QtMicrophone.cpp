/*
 * Captures sound from one input and passes it on in the format the device delivers. choose()
 * settles device and format, open() starts a QAudioSource with them, and each readyRead then runs
 * read(), which cuts the bytes into blocks for the feed. Source, `io_` and `feed_` are set and
 * cleared together on the media thread, where read() also runs.
 */
#include "QtMicrophone.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "MediaThread.h"

namespace tovi {

namespace {

// Empty for a sample format that has no counterpart here, which makes choose() try float instead.
std::optional<ToviPCMFormat::SampleType> sampleType(QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8: return ToviPCMFormat::SampleType::unsigned8;
    case QAudioFormat::Int16: return ToviPCMFormat::SampleType::signed16;
    case QAudioFormat::Int32: return ToviPCMFormat::SampleType::signed32;
    case QAudioFormat::Float: return ToviPCMFormat::SampleType::float32;
    default: return std::nullopt;
    }
}

QAudioDevice input(const std::optional<QString>& description) {
    if (!description) return QMediaDevices::defaultAudioInput();
    // The first input with a matching description is taken. Without a match the result is a null
    // device, not the default input, so a named microphone that is unplugged makes open() fail.
    for (const auto& device : QMediaDevices::audioInputs())
        if (device.description() == *description) return device;
    return {};
}

} // namespace

QtMicrophone::QtMicrophone(std::optional<QString> description) : description_(std::move(description)) {}

QtMicrophone::~QtMicrophone() { stop(); }

std::optional<QtMicrophone::Choice> QtMicrophone::choose() const {
    const QAudioDevice device = input(description_);
    if (device.isNull()) return std::nullopt;
    QAudioFormat format = device.preferredFormat();
    const auto type = sampleType(format.sampleFormat());
    // Only the sample format is replaced; rate and channel count stay as the device prefers them,
    // so the check after this block tests them again.
    if (!type || format.channelCount() < 1 || format.sampleRate() <= 0) {
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format)) return std::nullopt;
    }
    const auto chosen = sampleType(format.sampleFormat());
    if (!chosen || format.channelCount() < 1 || format.sampleRate() <= 0) return std::nullopt;
    // Both descriptions of the format come from the same values, since read() measures the bytes
    // with `pcm` while the source records with `format`.
    return Choice{device, format, {static_cast<double>(format.sampleRate()), format.channelCount(), *chosen, true}};
}

std::optional<ToviPCMFormat> QtMicrophone::format() {
    std::optional<ToviPCMFormat> out;
    MediaThread::run([&] {
        // This opens nothing, and open() chooses afresh, so a default input changed in between can
        // give another format.
        if (const auto choice = choose()) out = choice->pcm;
    });
    return out;
}

std::optional<std::string> QtMicrophone::open(CallCaptureFeed& feed) {
    std::optional<std::string> failure;
    MediaThread::run([&] {
        const auto choice = choose();
        if (!choice) {
            failure = "no microphone input";
            return;
        }
        format_ = choice->pcm;
        source_ = std::make_unique<QAudioSource>(choice->device, choice->format);
        // 40 ms at 48000 Hz mono float is 1920 frames of 4 bytes, 7680 bytes.
        source_->setBufferSize(choice->format.bytesForDuration(bufferMilliseconds * 1000));
        feed_ = &feed;
        // Started without a device of ours, the source returns one that it owns, or null on
        // failure. `io_` must therefore be cleared whenever `source_` is reset.
        io_ = source_->start();
        if (!io_ || source_->error() != QAudio::NoError) {
            failure = source_->error() == QAudio::OpenError ? "the input could not be opened"
                                                            : "the input did not start";
            source_.reset();
            io_ = nullptr;
            feed_ = nullptr;
            return;
        }
        // With the source as context, the connection ends when the source is destroyed.
        QObject::connect(io_, &QIODevice::readyRead, source_.get(), [this] { read(); });
        QObject::connect(source_.get(), &QAudioSource::stateChanged, source_.get(), [this](QAudio::State state) {
            // An ordinary stop() also leads to StoppedState but without an error, so closing does
            // not count as a failure.
            if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError && feed_)
                feed_->failed();
        });
    });
    return failure;
}

void QtMicrophone::read() {
    if (!io_ || !feed_) return;
    const QByteArray bytes = io_->readAll();
    const std::size_t frameBytes = format_.bytesPerSample() * static_cast<std::size_t>(format_.channels);
    // Whole frames only: the division drops trailing bytes that do not fill one. choose()
    // guarantees at least one channel, so the divisor is not zero.
    const std::size_t frames = static_cast<std::size_t>(bytes.size()) / frameBytes;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    // The capture takes at most 8192 frames a buffer.
    for (std::size_t at = 0; at < frames; at += 4096) {
        // 10000 frames go out as 4096, 4096 and 1808.
        const std::size_t n = std::min<std::size_t>(4096, frames - at);
        // The view points into `bytes`, which lives until read() returns.
        feed_->audio(format_, ByteView(data + at * frameBytes, n * frameBytes), n);
    }
}

void QtMicrophone::close() {
    MediaThread::run([this] {
        if (source_) source_->stop();
        source_.reset();
        io_ = nullptr;
        feed_ = nullptr;
    });
}

} // namespace tovi
