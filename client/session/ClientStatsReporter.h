#pragma once

// Tells the host once a second how pictures arrive: each window's statistics the session
// publishes become one clientStats message while the session is connected. One reporter per
// window, attached to that window's session object each time its content is shown; it never
// keeps the session object alive. Main thread.

#include <optional>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "session/LinkStats.h"
#include "tovi/session/ClientStats.h"

namespace tovi {

class StreamClient;

class ClientStatsReporter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClientStatsReporter() override;

    // Attaching again to the same client changes nothing; another client moves the subscription.
    void attach(StreamClient& client);

    // The message for one window of statistics (absent samples are -1).
    static ClientStats statsFor(const LinkStats& stats, const std::string& device);

    // This computer's name in the statistics, the greeting's and every pairing request's too:
    // the one naming rule (`DeviceName`), computed once per process.
    static const std::string& deviceName();

private:
    void report();

    QPointer<StreamClient> client_;
    QMetaObject::Connection subscription_;
};

} // namespace tovi
