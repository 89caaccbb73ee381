#include "app/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace tovi {
namespace {

constexpr std::array<int, 3> stopSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe the handler writes the signal's number into; read on the main thread.
int pipeEnds[2] = {-1, -1};
// The watchdog's pipe: its first byte starts the deadline. Made once, kept for the process.
int deadlineEnds[2] = {-1, -1};
std::atomic<int> requests{0};

void startDeadline() {
    if (deadlineEnds[1] < 0) return;
    const unsigned char byte = 1;
    [[maybe_unused]] const auto written = ::write(deadlineEnds[1], &byte, 1);
}

void onSignal(int number) {
    const int saved = errno;
    // A program asked twice goes at once; everything saved is already on disk.
    if (requests.fetch_add(1) > 0) ::_exit(0);
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    startDeadline();
    errno = saved;
}

void watch() {
    static std::once_flag made;
    std::call_once(made, [] {
        if (::pipe2(deadlineEnds, O_CLOEXEC) != 0) {
            deadlineEnds[0] = deadlineEnds[1] = -1;
            return;
        }
        std::thread([] {
            unsigned char byte = 0;
            while (::read(deadlineEnds[0], &byte, 1) < 0 && errno == EINTR) {}
            // Later requests change nothing: the deadline runs from the first.
            std::this_thread::sleep_for(StopSignals::deadline);
            ::_exit(0);
        }).detach();
    });
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    watch();
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::readPipe);
    struct sigaction caught {};
    caught.sa_handler = onSignal;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    for (const int number : stopSignals) ::sigaction(number, &caught, nullptr);
}

StopSignals::~StopSignals() {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (const int number : stopSignals) ::sigaction(number, &plain, nullptr);
    notifier_.reset();
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

void StopSignals::ending() {
    // Only a process that made its StopSignals has a watchdog; elsewhere (tests) nothing happens.
    startDeadline();
}

void StopSignals::readPipe() {
    unsigned char bytes[16];
    for (;;) {
        const auto n = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) emit stopAsked(bytes[i]);
    }
}

} // namespace tovi
