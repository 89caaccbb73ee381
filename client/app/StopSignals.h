#pragma once

// The desktop's requests to end the program (SIGTERM at logout or from `kill`, SIGINT from a
// terminal, SIGHUP when the terminal goes) turned into one Qt signal on the main thread, so the
// program ends the way quitting from its menu does. Ending is bounded: from the first request
// (or `ending()`), a watchdog thread ends the process with status 0 once `deadline` has passed,
// whatever the main thread is doing; a second request ends it at once, also with status 0. The
// stores write each change whole when it is made (a new file put in place), so nothing saved is
// lost by leaving early. One per process.

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <memory>

namespace tovi {

class StopSignals : public QObject {
    Q_OBJECT
public:
    // How long ending may take, from the request to the process's end.
    static constexpr std::chrono::milliseconds deadline{2500};

    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // The program has begun to end by itself (its last window closed, its menu's quit): the
    // deadline runs from now. Any thread; nothing in a process without a StopSignals.
    static void ending();

signals:
    // Once per request, with the signal's number.
    void stopAsked(int signal);

private:
    void readPipe();
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tovi
