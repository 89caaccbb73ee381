// tovi-app-stream-player: the program's own window, made as the program makes it (the scene graph
// DrawingBackend::pick() chooses, AppWindows, the window's QML with its menu bar), watching the
// host of a pairing link, for the drawing benchmark:
//   tovi-app-stream-player LINK --folder DIR [--size WxH]
// It pairs through the link as a person's confirmation would, then prints every 100 ms the
// pictures the window's display view drew so far beside the process's CPU seconds and the frames
// the window presented, read at one moment, in tovi-stream's --report-pictures lines.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include "AppWindows.h"
#include "ToviAppLockController.h"
#include "ToviStyle.h"
#include "WindowSession.h"
#include "connect/KeyStore.h"
#include "connect/store/SavedMacStore.h"
#include "screens/tour/TourStore.h"
#include "session/PreferenceStore.h"
#include "video/DrawingBackend.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace {

tovi::HEVCDisplayView* displayView(QQuickItem* item) {
    if (!item) return nullptr;
    if (auto* view = qobject_cast<tovi::HEVCDisplayView*>(item); view && view->isVisible()) return view;
    for (auto* child : item->childItems())
        if (auto* found = displayView(child)) return found;
    return nullptr;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tovi;
    const auto began = std::chrono::steady_clock::now();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("tovi-app-stream-player");
    QString link, folder;
    int width = 1280, height = 800;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--folder" && i + 1 < argc) folder = QString::fromLocal8Bit(argv[++i]);
        else if (argument == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
        else link = QString::fromLocal8Bit(argv[i]);
    }
    if (link.isEmpty() || folder.isEmpty()) {
        std::fputs("usage: tovi-app-stream-player LINK --folder DIR [--size WxH]\n", stderr);
        return 2;
    }
    QQuickStyle::setStyle("Basic");
    const std::string settings = (folder + "/app.conf").toStdString();
    TourStore::markFinished(*PreferenceStore::file(settings)); // a person who watches every day
    SavedMacStore store(QString::fromStdString(settings));
    auto identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>((folder + "/device.key").toStdString()));
    ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
    ToviStyle::registerFont();
    DrawingBackend::pick();
    AppWindows windows(store, {[identity, settings] {
                                   auto environment = SessionEnvironment::desktop();
                                   environment.identity = identity;
                                   environment.settingsFile = settings;
                                   return environment;
                               },
                               std::make_shared<ThreadScheduler>("bench.pairing"), "Bench Computer"});
    auto* window = qobject_cast<QQuickWindow*>(windows.newWindow());
    if (!window) return 1;
    window->resize(width, height);
    std::printf("scene graph: %s\n",
                window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "OpenGL");
    windows.open(QUrl(link));
    // The person's "配對並連線" on the link confirmation.
    auto* confirm = new QTimer(&app);
    QObject::connect(confirm, &QTimer::timeout, [&windows, confirm] {
        if (!windows.session(0)->hasPendingLink()) return;
        confirm->stop();
        windows.session(0)->confirmPendingLink();
    });
    confirm->start(50);

    static std::atomic<unsigned long long> frames{0};
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { ++frames; }, Qt::DirectConnection);
    auto* report = new QTimer(&app);
    QObject::connect(report, &QTimer::timeout, [window, began] {
        auto* view = displayView(window->contentItem());
        VideoStream* stream = view ? view->stream() : nullptr;
        if (!stream) return;
        const auto counters = stream->counters();
        std::printf("pictures at %.3f drawn %llu handed %llu cpu %.3f frames %llu\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
                    static_cast<unsigned long long>(counters.shown), static_cast<unsigned long long>(counters.handed),
                    cpuSeconds(), frames.load());
        std::fflush(stdout);
    });
    report->start(100);
    QObject::connect(qApp, &QGuiApplication::aboutToQuit, [] { std::fflush(stdout); });
    const int code = app.exec();
    std::fflush(stdout);
    std::_Exit(code);
}
