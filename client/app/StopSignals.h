#pragma once

// The desktop's requests to end the program (SIGTERM at logout or from `kill`, SIGINT from a
// terminal, SIGHUP when the terminal goes) turned into one Qt signal on the main thread, so the
// program ends the way quitting from its menu does. A second request while the first is being
// served ends the process at once, as the signal's default would. One per process.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tovi {

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    // Once per request, with the signal's number.
    void stopAsked(int signal);

private:
    void readPipe();
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tovi
