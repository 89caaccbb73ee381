// Start to connect screen: how long a start of the program takes until its first window has drawn
// the connect screen. The program starts itself again as a child for each run (a fresh process
// each time, as a person's start is) and times the child from its start to the line it prints
// after the first frame of the connect screen. Prints each run and the median.
//   bench_StartToConnectScreen [RUNS]     (needs a display)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include "AppWindows.h"
#include "ToviAppLockController.h"
#include "ToviStyle.h"
#include "connect/KeyStore.h"
#include "connect/store/SavedMacStore.h"
#include "video/DrawingBackend.h"

// Runs one binary in two roles. Without --child, main calls timedStart once per run, which forks
// and execs the same binary; the process started that way goes into child, builds the application
// and its window, and writes one word down a pipe. That word is the parent's stop signal, so what
// child prints and what timedStart checks must stay the same. A start that fails shows as a
// missing word, because the parent does not look at the exit code.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace {

// Depth-first search that returns the first visible match. An item of that name that is still
// hidden does not count, and a null root gives null.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

// One start, as the program makes it: the application, the store, the first window.
int child(int argc, char** argv, const std::string& folder) {
    using namespace tovi;
    const auto began = std::chrono::steady_clock::now();
    const bool phases = std::getenv("TOVI_BENCH_PHASES") != nullptr;
    // Goes to stderr because stdout is the pipe that timedStart reads: a phase line there would be
    // taken for the child's answer.
    auto phase = [&](const char* name) {
        if (phases)
            std::fprintf(stderr, "%-12s %7.1f ms\n", name,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    };
    QGuiApplication app(argc, argv);
    phase("application");
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle("Basic");
    SavedMacStore store(QString::fromStdString(folder + "/settings.conf"));
    auto identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>(folder + "/device.key"));
    phase("store");
    ToviStyle::registerFont();
    phase("fonts");
    DrawingBackend::pick();
    phase("drawing");
    const std::string settings = folder + "/settings.conf";
    ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
    AppWindows windows(store, {[identity, folder] {
                                   auto environment = SessionEnvironment::desktop();
                                   environment.identity = identity;
                                   environment.settingsFile = folder + "/settings.conf";
                                   return environment;
                               },
                               std::make_shared<ThreadScheduler>("bench.pairing"), "Bench Computer"});
    auto* window = qobject_cast<QQuickWindow*>(windows.newWindow());
    if (!window) return 1;
    phase("window");
    // Frames swapped before the connect screen is in the tree are passed over, and the next one is
    // checked again. With app as context the lambda runs on the GUI thread, even when a render
    // thread emits the signal.
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [window, phase] {
        if (!findItem(window->contentItem(), "connectScreen")) return;
        phase("first frame");
        std::printf("shown\n");
        // _Exit flushes no stdio buffers, and stdout is block-buffered on a pipe, so without this
        // the word would be lost. Leaving by _Exit also skips all teardown.
        std::fflush(stdout);
        std::_Exit(0);
    });
    QTimer::singleShot(10'000, &app, [] { std::_Exit(2); });
    app.exec();
    return 3;
}

double timedStart(const char* self, const std::string& folder) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    // Taken before the fork, so process creation, exec and library loading count, which child's
    // own phase times leave out.
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(self, self, "--child", folder.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    char buffer[16] = {};
    // Blocks until the child writes or every write end is closed. The parent has closed its own
    // copy by now, so a child that dies silently gives 0 here instead of a hang.
    const auto n = ::read(out[0], buffer, sizeof buffer - 1);
    // Read before waitpid, so that the child's exit is not part of the time.
    const auto shown = std::chrono::steady_clock::now();
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (n <= 0 || std::string(buffer).rfind("shown", 0) != 0) return -1;
    return std::chrono::duration<double, std::milli>(shown - started).count();
}

} // namespace

int main(int argc, char** argv) {
    // Passes an argc of 1 so that Qt does not see the --child arguments.
    if (argc == 3 && std::string(argv[1]) == "--child") return child(1, argv, argv[2]);
    if (!std::getenv("DISPLAY")) {
        std::fputs("bench_StartToConnectScreen needs a display\n", stderr);
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // All runs share this folder, so a later start finds whatever an earlier one left in it.
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-start-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = timedStart(argv[0], folder.string());
        if (ms < 0) {
            std::fprintf(stderr, "run %d: the connect screen did not show\n", i + 1);
            std::filesystem::remove_all(folder);
            return 1;
        }
        std::printf("run %2d: %7.1f ms\n", i + 1, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle values: for 10 runs, times[5], the
    // sixth fastest.
    std::printf("start to connect screen: median %.1f ms, best %.1f ms, worst %.1f ms over %d runs (goal under 500 ms)\n",
                times[times.size() / 2], times.front(), times.back(), runs);
    std::filesystem::remove_all(folder);
    return 0;
}
