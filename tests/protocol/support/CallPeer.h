#pragma once

// One end of a call with fake media on a virtual-time scheduler, the frames it sends recorded.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tovi/core/Scheduler.h"
#include "tovi/media/ToviCall.h"

#include "FakeMedia.h"

namespace tovi::testing {

// A call's fake media: devices the test feeds, "JPEG" that keeps sizes, an output it plays back.
struct FakeCallMedia {
    ManualScheduler& main;
    std::shared_ptr<FakeAudioOutput::Shared> speaker = std::make_shared<FakeAudioOutput::Shared>();
    std::shared_ptr<FakeCaptureDevice::Shared> microphone = std::make_shared<FakeCaptureDevice::Shared>();
    std::shared_ptr<FakeCaptureDevice::Shared> camera = std::make_shared<FakeCaptureDevice::Shared>();
    std::shared_ptr<FakePictureCoder> coder = std::make_shared<FakePictureCoder>();

    explicit FakeCallMedia(ManualScheduler& scheduler) : main(scheduler) {}

    ToviCallMedia media(std::shared_ptr<ToviCapturePermission> permission = nullptr) {
        ToviCallMedia media;
        media.devices = [mic = microphone, cam = camera](CallMediaKind kind) -> std::unique_ptr<CallCaptureDevice> {
            return std::make_unique<FakeCaptureDevice>(kind == CallMediaKind::audio ? mic : cam);
        };
        media.pictures = coder;
        if (permission) media.permission = std::move(permission);
        media.speakers = FakeAudioOutput::factory(speaker);
        // Captures share the test's scheduler, so one `runPending` moves everything along.
        media.captureQueues = [&main = main] { return std::shared_ptr<Scheduler>(&main, [](Scheduler*) {}); };
        return media;
    }

    // One chunk of 16 kHz speech as the microphone would take it.
    void speak(std::size_t samples = 160) {
        ASSERT_NE(microphone->feed, nullptr);
        const Bytes pcm(samples * 2, 0x10);
        microphone->feed.load()->audio({16000, 1, ToviPCMFormat::SampleType::signed16, true}, pcm, samples);
        main.runPending();
    }
    // One camera picture, then the time until the capture takes the next.
    void film(int width = 320, int height = 240) {
        ASSERT_NE(camera->feed, nullptr);
        camera->feed.load()->picture(ToviImage::filled(width, height, 1, 2, 3));
        main.runPending();
        main.advance(Seconds(0.125));
    }
};

struct CallPeer : FakeCallMedia {
    std::vector<Bytes> sent;
    std::shared_ptr<ToviCall> call;

    explicit CallPeer(ManualScheduler& scheduler, std::shared_ptr<ToviCapturePermission> permission = nullptr)
        : FakeCallMedia(scheduler) {
        call = ToviCall::create(main, [this](Bytes frame) { sent.push_back(std::move(frame)); },
                                media(std::move(permission)));
    }

    // Joins and lets the peer join, so the call is connected; forgets the frames sent so far.
    void connect() {
        call->join();
        call->receive(Bytes{1});
        call->receive(Bytes{8});
        sent.clear();
    }
    void switchOn(ToviCall::Source source) {
        call->toggle(source);
        main.runPending();
    }
    std::vector<std::uint8_t> sentTypes() const {
        std::vector<std::uint8_t> types;
        for (const auto& frame : sent) types.push_back(frame.empty() ? 0 : frame[0]);
        return types;
    }
};

} // namespace tovi::testing
