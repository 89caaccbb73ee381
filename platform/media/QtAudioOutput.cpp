/*
 * Plays float samples by letting a QAudioSink pull them from `queue_`, which schedule() fills.
 * start() and stop() build and drop the sink through MediaThread::run, so both return with the
 * work done. `running_` is atomic because the sink's state handler and the callers share it.
 */
#include "QtAudioOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "MediaThread.h"

namespace tovi {

QtAudioOutput::QtAudioOutput(int sampleRate, int channels) : sampleRate_(sampleRate), channels_(channels) {
    queue_.open(QIODevice::ReadOnly);
}

QtAudioOutput::~QtAudioOutput() {
    MediaThread::run([this] {
        // The sink reads from `queue_`, which is declared after it and so would be destroyed
        // first; the sink has to go here.
        if (sink_) sink_->stop();
        sink_.reset();
    });
    queue_.clear();
}

std::optional<ToviMediaError> QtAudioOutput::start() {
    std::optional<ToviMediaError> error;
    MediaThread::run([&] {
        // A sink that is still active or idle is kept, and the call reports success; a stopped one
        // is replaced below.
        if (sink_ && sink_->state() != QAudio::StoppedState) return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            error = ToviMediaError{"No sound output is available."};
            return;
        }
        QAudioFormat format;
        format.setSampleRate(sampleRate_);
        format.setChannelCount(channels_);
        format.setSampleFormat(QAudioFormat::Float);
        sink_ = std::make_unique<QAudioSink>(device, format);
        // bytesForDuration takes microseconds: 60 ms is 60000, which at 48000 Hz stereo float
        // gives 2880 frames of 8 bytes, 23040 bytes.
        sink_->setBufferSize(format.bytesForDuration(sinkMilliseconds * 1000));
        // A sink that stops on its own (the device went away) is no longer running.
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(), [this](QAudio::State state) {
            if (state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError) running_ = false;
        });
        sink_->start(&queue_);
        if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
            error = ToviMediaError{"The sound output could not be started."};
            sink_.reset();
        }
    });
    running_ = !error;
    return error;
}

void QtAudioOutput::schedule(std::vector<float> samples, Played played) {
    queue_.push(std::move(samples), std::move(played));
}

void QtAudioOutput::stop() {
    running_ = false;
    MediaThread::run([this] {
        if (sink_) sink_->stop();
        sink_.reset();
    });
    queue_.clear();
}

} // namespace tovi
