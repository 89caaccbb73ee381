// tovi-stream: the stream screen over the real session object, dialled like tovi-connect:
//   tovi-stream ADDRESS:PORT --pin FINGERPRINT [--device-key FILE] [--for SECONDS]
//               [--scheme light|dark] [--screenshot FILE] [--report-pictures]
// With --screenshot the window is saved once the Mac's windows are shown, and the program ends.
// --report-pictures prints, every 100 ms, the pictures drawn so far beside the process's CPU
// seconds and the frames the window presented, all read at the same moment (the drawing
// benchmark's figures).

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include "ToviStyle.h"
#include "connect/KeyStore.h"
#include "screens/stream/ScreenEngine.h"
#include "screens/stream/ScreenRateFollowing.h"
#include "screens/stream/StreamScreenModel.h"
#include "session/PreferenceStore.h"
#include "qtsupport/QtMainScheduler.h"
#include "session/StreamClient.h"
#include "tools/ConnectOptions.h"
#include "video/DrawingBackend.h"
#include "video/VideoStream.h"

// Statically linked QML modules are not found by themselves; these imports link and register their
// plugins.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)

int main(int argc, char** argv) {
    using namespace tovi;
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("tovi-stream");
    // Done before the engine loads a window, since Qt settles the scene graph backend with the
    // first QQuickWindow.
    DrawingBackend::pick(); // as the app: the software scene graph without a GPU

    std::vector<std::string> arguments;
    QString scheme = "light", screenshot;
    bool reportPictures = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--report-pictures") {
            reportPictures = true;
            continue;
        }
        // An option given last, without a value, falls through to the connection parser with the
        // remaining arguments.
        if ((argument == "--scheme" || argument == "--screenshot") && i + 1 < argc) {
            (argument == "--scheme" ? scheme : screenshot) = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        arguments.push_back(argument);
    }
    auto parsed = parseConnectOptions(arguments);
    // The usage pointer is null when only the scheme is wrong, which is why the message below is
    // chosen by it. Both cases exit with 2; later failures exit with 1.
    if (auto* usage = std::get_if<ConnectUsage>(&parsed); usage || (scheme != "light" && scheme != "dark")) {
        std::fputs(usage ? usage->text.c_str() : "tovi-stream: --scheme is light or dark\n", stderr);
        std::fputs("tovi-stream also takes --scheme light|dark, --screenshot FILE and --report-pictures\n", stderr);
        return 2;
    }
    const auto options = std::get<ConnectOptions>(std::move(parsed));

    auto environment = SessionEnvironment::desktop();
    // Copied out now, because the environment is moved into the client below. The preferences read
    // their file path before that move for the same reason.
    auto main = environment.main;
    if (options.deviceKey)
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>(*options.deviceKey));
    // Declared before the client, so it is destroyed after it; the client holds a pointer to it
    // and the callbacks below refer to both.
    VideoStream stream;
    const auto preferences = PreferenceStore::file(environment.settingsFile);
    StreamClient client(std::move(environment));
    stream.onVideoSize = [&](QSize size) { client.videoSizeChanged(size); };
    stream.onColorFailure = [&] { client.colorFailed(); };
    // The deleter does nothing because the stream lives on the stack and must not be deleted by
    // the shared pointer.
    client.setVideoSink(std::shared_ptr<VideoSink>(&stream, [](VideoSink*) {}));

    // Null until the QML is loaded. The refresh rate callback captures it by reference, so it uses
    // the primary screen at first and the window's own screen later.
    QQuickWindow* window = nullptr;
    StreamScreenModel model(client,
                            {main,
                             [&window] {
                                 const auto* screen = window ? window->screen() : QGuiApplication::primaryScreen();
                                 // The fraction is cut off, so 59.94 Hz counts as 59; without a
                                 // screen the rate is 60.
                                 return screen ? static_cast<int>(screen->refreshRate()) : 60;
                             },
                             {},
                             nullptr,
                             preferences},
                            &stream);

    ToviStyle::registerFont();
    // Declared after the model, so the engine and its QML objects are destroyed before the model
    // they use.
    QQmlApplicationEngine engine;
    prepareScreenEngine(engine, model);
    // Initial properties are applied when the root object is created, so they have to be set
    // before the load.
    engine.setInitialProperties({{"screenModel", QVariant::fromValue<QObject*>(&model)}, {"dark", scheme == "dark"}});
    engine.load(QUrl("qrc:/Tovi/Screens/stream/StreamWindow.qml"));
    // A failed load shows only as an empty list of root objects.
    if (engine.rootObjects().isEmpty()) return 1;
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    window->setTitle("tovi-stream " + QString::fromStdString(options.addressText));
    // A new screen or a new refresh rate changes the frame rate worth sending.
    followScreenRate(*window, model);

    if (!client.connect(options.address, options.addressText, false, std::nullopt, std::nullopt,
                        DiscoveryPolicy::HomeTrust::saved(options.pin),
                        HomeRow{"address:" + options.addressText, false, {}, true})) {
        std::printf("status: %s\n", qPrintable(client.status()));
        return 1;
    }
    if (!screenshot.isEmpty()) {
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            // Checked every 100 ms until the client is connected and has at least one window.
            if (!client.connected() || client.windows().empty()) return;
            // Stopped first, so that only one screenshot is scheduled.
            poll->stop();
            // The grab waits another 1.5 seconds, so whatever is drawn in that time is in the
            // picture. The captured references stay valid because main is still inside app.exec().
            QTimer::singleShot(1500, &app, [&] {
                const bool saved = window->grabWindow().save(screenshot);
                std::printf("screenshot %s: %s\n", saved ? "saved" : "failed", qPrintable(screenshot));
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
        poll->start(100);
    }
    if (reportPictures) {
        static std::atomic<unsigned long long> frames{0};
        // With a threaded render loop this signal comes from the render thread. The direct
        // connection counts it there at once, without waiting for the main thread, so the counter
        // has to be atomic.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { ++frames; }, Qt::DirectConnection);
        auto* report = new QTimer(&app);
        QObject::connect(report, &QTimer::timeout, [&stream] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            // Turns seconds and microseconds into one number: 2 s and 500000 µs give 2.5. User and
            // system time are added below, for all threads of the process.
            auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
            const auto counters = stream.counters();
            std::printf("pictures at %.3f drawn %llu handed %llu cpu %.3f frames %llu\n", uptime().count(),
                        static_cast<unsigned long long>(counters.shown), static_cast<unsigned long long>(counters.handed),
                        seconds(usage.ru_utime) + seconds(usage.ru_stime), frames.load());
            // Output to a pipe or file is buffered in blocks; the flush hands over each line as it
            // is printed.
            std::fflush(stdout);
        });
        report->start(100);
    }
    // Fractions of a second count: 1.5 becomes 1500 ms. With a screenshot also asked for,
    // whichever exit comes first sets the exit code.
    if (options.seconds) QTimer::singleShot(static_cast<int>(*options.seconds * 1000), &app, [] { QCoreApplication::exit(0); });
    const int code = app.exec();
    // Detached while the stream and the client are both still alive.
    client.setVideoSink(nullptr);
    return code;
}
