// tovi-connect: a person tries a session with the real session object before the screens exist,
// and outside scripts drive it. Every published change is one line "state: NAME=VALUE"; once a
// second "pictures: decoded D, shown S, queued Q" and "link: ..." (the measured link). The address
// stands for a listed Mac: after a loss the session dials it again on its own.

#include <csignal>
#include <cstdio>
#include <memory>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include "connect/KeyStore.h"
#include "connect/PairingFlows.h"
#include "session/ClientStatsReporter.h"
#include "session/StreamClient.h"
#include "tovi/core/Base64URL.h"
#include "tools/ConnectOptions.h"
#include "tovi/session/Viewport.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"

namespace {

// Index 0 is the end the event loop watches, index 1 the end the signal handler writes to. It sits
// at file scope because a signal handler gets no context argument.
int signalPipe[2] = {-1, -1};

// Only `write` is called here, since it is allowed inside a signal handler while Qt calls are not.
// The byte makes the other end readable, and the notifier in `main` then ends the loop from normal
// code.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

// A measurement that does not exist yet prints as "none", so the line keeps the same fields in the
// same order for scripts that read it.
std::string linkLine(const tovi::LinkStats& stats) {
    auto pair = [](const std::optional<tovi::MedianMax>& m) {
        return m ? std::to_string(m->median) + "/" + std::to_string(m->max) + " ms" : std::string("none");
    };
    char mbps[32];
    std::snprintf(mbps, sizeof mbps, "%.2f", stats.videoMbps);
    return "fps " + std::to_string(stats.fps) + ", video " + mbps + " Mbit/s, frame age " + pair(stats.frameAge) +
           ", rtt " + pair(stats.rtt);
}

void say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    // When stdout is a pipe it is buffered in blocks, so without the flush a reading script would
    // get the lines late and in bursts.
    std::fflush(stdout);
}

} // namespace

// Sets up the application, stream, client and optional window, then starts pairing or dialling
// from inside the event loop. Exit code 2 belongs to the command line and 1 to a failed pairing or
// dial, or to a timed run that did not reach its goal.
int main(int argc, char** argv) {
    using namespace tovi;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = parseConnectOptions(arguments);
    if (auto* usage = std::get_if<ConnectUsage>(&parsed)) {
        std::fputs(usage->text.c_str(), stderr);
        const bool help = !arguments.empty() && arguments[0] == "--help";
        return help ? 0 : 2;
    }
    const auto options = std::get<ConnectOptions>(std::move(parsed));

    // The plain core application needs no display server, so `--no-window` also works on a machine
    // without a screen. It has to exist before the notifier and timers below.
    std::unique_ptr<QCoreApplication> app;
    if (options.window) app = std::make_unique<QGuiApplication>(argc, argv);
    else app = std::make_unique<QCoreApplication>(argc, argv);

    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe);
    // Installed after the socket pair is made, so the handler does not run with the initial -1 as
    // its descriptor.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, [&] { app->exit(0); });

    // The key store has to be replaced here, before the environment is moved into the client.
    auto environment = SessionEnvironment::desktop();
    if (options.deviceKey)
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>(*options.deviceKey));

    // Declared before the client and the window because both are given a bare pointer to it.
    // Locals are destroyed in reverse order, so the stream outlives them on every way out.
    VideoStream stream;
    auto client = std::make_unique<StreamClient>(std::move(environment));
    // Set at the first connection and not cleared by a later loss, so the exit code tells whether
    // a session was ever reached.
    bool everConnected = false;
    QSize viewportSize(1280, 720);
    double viewportScale = 1;

    std::unique_ptr<QQuickWindow> window;
    if (options.window) {
        window = std::make_unique<QQuickWindow>();
        window->setTitle("tovi-connect " + QString::fromStdString(options.addressText));
        window->resize(1280, 720);
        auto* view = new HEVCDisplayView(window->contentItem());
        view->setStream(&stream);
        // This sink and the cursor sink below capture the bare `view`, which lives under the
        // window's content item. The client must therefore be gone before the window, as the end
        // of `main` arranges.
        client->setPointerSink([view](std::optional<InputPoint> point) {
            view->setPointer(point ? std::optional<QPointF>(QPointF(point->x, point->y)) : std::nullopt);
            view->placeCursor();
        });
        client->setCursorSink([view](const std::optional<CursorImage>& shape) { view->setCursorShape(shape); });
        view->setSize(window->size());
        QObject::connect(window.get(), &QQuickWindow::widthChanged, view, [view, &window] { view->setSize(window->size()); });
        QObject::connect(window.get(), &QQuickWindow::heightChanged, view, [view, &window] { view->setSize(window->size()); });
        window->show();
        viewportSize = window->size();
        viewportScale = window->devicePixelRatio();
    }

    QObject::connect(client.get(), &StreamClient::published, [&](const QString& name, const QVariant& value) {
        QString text = value.toString();
        // Lists and sizes have no text form in QVariant and would print as nothing, so a list is
        // shown by its entry count and a size as, for example, 1280x720.
        if (value.typeId() == QMetaType::QVariantList) text = QString::number(value.toList().size()) + " entries";
        if (value.typeId() == QMetaType::QSize)
            text = QString::number(value.toSize().width()) + "x" + QString::number(value.toSize().height());
        say("state: " + name.toStdString() + "=" + text.toStdString());
        // Runs for every session, including one the client dials again after a loss, so the host
        // gets the viewport each time. Without a window the starting values stand: 1280 by 720 at
        // scale 1.
        if (name == "connected" && value.toBool()) {
            everConnected = true;
            // As the stream screen does: the shown size once each session's first window list arrived.
            if (window) {
                viewportSize = window->size();
                viewportScale = window->devicePixelRatio();
            }
            Viewport viewport;
            viewport.width = viewportSize.width();
            viewport.height = viewportSize.height();
            viewport.scale = viewportScale;
            viewport.fps = 60;
            client->sendViewport(viewport);
        }
    });
    stream.onVideoSize = [&](QSize size) { client->videoSizeChanged(size); };
    stream.onColorFailure = [&] { client->colorFailed(); };
    // The deleter does nothing because the stream is a local of `main`. The client can share the
    // pointer, but releasing it must not delete the stream.
    client->setVideoSink(std::shared_ptr<VideoSink>(&stream, [](VideoSink*) {}));

    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto counters = stream.counters();
        // Pictures handed over but neither shown nor replaced by a later one are still waiting:
        // 100 handed, 90 shown and 7 replaced leave 3 queued.
        const auto queued = counters.handed - counters.shown - counters.replaced;
        say("pictures: decoded " + std::to_string(counters.handed) + ", shown " + std::to_string(counters.shown) +
            ", queued " + std::to_string(queued));
    });
    ticker.start(1000);

    ClientStatsReporter reporter;
    reporter.attach(*client);
    QObject::connect(client.get(), &StreamClient::linkStatsChanged, [&] {
        if (const auto& stats = client->linkStats()) say("link: " + linkLine(*stats));
    });
    // The address stands for a listed Mac saved with its key: after a loss the session object
    // dials it again on its own, pinned, as it would a Mac found on the network.
    auto dial = [&](const net::Endpoint& address, const std::string& text, const Bytes& pin,
                    const std::optional<std::string>& macID) {
        // The saved entry and the found row must carry the same id, as that is what ties the row
        // to the stored fingerprint. A typed address gets an id made from its own text. After
        // pairing the id is passed in and the Mac is already saved, so no entry is added.
        const std::string id = macID.value_or("address:" + text);
        if (!macID) {
            auto saved = client->savedMacs();
            SavedMac mac;
            mac.macID = id;
            mac.name = text;
            mac.fingerprint = Base64URL::encode(pin);
            saved.push_back(mac);
            client->setSavedMacs(std::move(saved));
        }
        FoundMac row;
        row.name = text;
        row.endpoint = address;
        row.macID = id;
        row.door = DiscoveryPolicy::HomeDoor::pairingRequired;
        client->setMacs({row});
        client->connectTo(row);
        // Without a session object right after `connectTo` the dial did not even start, so the
        // status text is the reason to print and there is nothing to wait for.
        if (!client->session()) {
            say("status: " + client->status().toStdString());
            app->exit(1);
        }
    };
    if (options.pair) {
        // Pair first; the newly saved Mac is then dialled pinned where it answered.
        const bool byLink = options.pair->find("://") != std::string::npos;
        // A second listener beside the printing one, connected only when pairing. It acts on the
        // phase read from the client, not on the published value, and ignores every other name.
        QObject::connect(client.get(), &StreamClient::published, [&](const QString& name, const QVariant&) {
            if (name != "pairing") return;
            const auto& phase = client->pairing().pairing();
            if (const auto* problem = phase.problem()) {
                say("pairing failed: " + problem->message());
                app->exit(1);
            } else if (phase.isPaired() && !client->savedMacs().empty()) {
                const auto& mac = client->savedMacs().back();
                say("paired: " + mac.name + ", key " + mac.fingerprint + " (Mac " + mac.macID + ")");
                net::Endpoint where = options.address;
                if (mac.lastWorked) {
                    // The stored place is the host, a bar and the port: "host|7000" splits into
                    // "host" and 7000. Searching from the right cuts at the last bar, before the
                    // port. With no stored place the address from the command line is used.
                    const auto bar = mac.lastWorked->rfind('|');
                    where = {mac.lastWorked->substr(0, bar), std::uint16_t(std::stoi(mac.lastWorked->substr(bar + 1)))};
                }
                dial(where, where.text(), *mac.fingerprintData(), mac.macID);
            }
        });
        // Started by a zero timer so that it runs inside the event loop. `exit` has no effect
        // before `exec`, so a failure reported at once would otherwise be lost and the program
        // would keep running.
        QTimer::singleShot(0, app.get(), [&, byLink] {
            // By code, the first argument is the code and the second the address; by link, the
            // first stays empty and the link takes the address's place.
            client->pairing().pairTyped(byLink ? std::string() : *options.pair, byLink ? *options.pair : options.addressText,
                                        false);
        });
    } else {
        // Delayed into the event loop for the same reason: `dial` may call `exit` straight away.
        QTimer::singleShot(0, app.get(), [&] { dial(options.address, options.addressText, options.pin, std::nullopt); });
    }
    // The timer takes whole milliseconds, so 2.5 seconds become 2500. The loop ends with 0 here,
    // and the checks after it decide the real exit code.
    if (options.seconds) QTimer::singleShot(static_cast<int>(*options.seconds * 1000), app.get(), [&] { app->exit(0); });

    const int exitCode = app->exec();
    const auto decoded = stream.counters().handed;
    say("pictures: decoded " + std::to_string(decoded) + " in all");
    // The order matters: first the client lets go of the stream, then it is destroyed together
    // with the sinks that hold `view`, and only then does the window go.
    client->setVideoSink(nullptr);
    client.reset();
    window.reset();
    if (exitCode != 0) return exitCode; // a failed pairing or dial
    // Without a time limit, quitting is the normal end and counts as success. With one, the run is
    // a test: connected but no picture decoded gives 1, also when a signal ended it early.
    if (!options.seconds) return 0;
    return everConnected && decoded > 0 ? 0 : 1;
}
