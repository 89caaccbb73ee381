// Host video bytes into the picture stream as the session feeds it. The input is one flags byte,
// then an HEVC byte stream (start codes) that is converted as the host converts its encoder's
// output: parameter sets apart, each access unit behind 4-byte NAL lengths. The sets are applied
// (plain or motion), the pictures enqueued with their key-frame marks, and the raw rest is also
// offered as one picture of unchecked lengths and as one colour picture. Whatever the bytes, the
// decode queue runs dry, every picture handed over has the installed size, and the slot hands out
// no more than was put in.
#include <cstdint>

#include <QCoreApplication>
#include <QGuiApplication>

#include "testing/HevcStream.h"
#include "video/VideoStream.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void application() {
    static int argc = 1;
    static char name[] = "fuzz_VideoFrames";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    if (size < 1 || size > 256 * 1024) return 0;
    application();
    const std::uint8_t flags = data[0];
    const ByteView stream(data + 1, size - 1);
    const bool motion = flags & 1;
    const bool keyframesUnmarked = flags & 2;

    auto queue = std::make_shared<ManualScheduler>();
    {
        VideoStream video(queue);
        video.setDecoderThreads(1);
        QSize size;
        video.onVideoSize = [&size](QSize installed) { size = installed; };
        std::size_t taken = 0;
        const auto settle = [&] {
            for (int i = 0; i < 3; ++i) {
                queue->runPending();
                QCoreApplication::processEvents();
            }
            while (auto picture = video.takePicture()) {
                ++taken;
                check(picture->size == size);
            }
        };
        const auto hevc = testing::splitHevc(stream);
        video.apply(hevc.sets, motion);
        settle();
        for (const auto& picture : hevc.pictures) {
            video.enqueue(picture.data, picture.keyframe && !keyframesUnmarked, motion);
            settle();
        }
        video.enqueue(stream, true, motion);
        settle();
        if (flags & 4) {
            (void)video.snapshot();
            video.clear();
            settle();
        }
        video.enqueueColor(stream);
        settle();
        check(taken <= video.counters().handed);
        check(queue->runPending() == 0);
    }
    queue->runPending(); // tasks of the stream that is gone are dropped
    QCoreApplication::processEvents();
    return 0;
}
