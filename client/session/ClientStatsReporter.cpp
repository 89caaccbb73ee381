/*
 * Sends the link's figures to the host each time the client signals new ones. attach chooses the
 * client, and report, run by its signal, converts the current figures with statsFor and sends
 * them.
 */
#include "session/ClientStatsReporter.h"

#include "session/StreamClient.h"
#include "tovi/session/DeviceName.h"

namespace tovi {

ClientStatsReporter::~ClientStatsReporter() { QObject::disconnect(subscription_); }

const std::string& ClientStatsReporter::deviceName() { return DeviceName::thisComputer(); }

ClientStats ClientStatsReporter::statsFor(const LinkStats& stats, const std::string& device) {
    ClientStats out;
    out.fps = stats.fps;
    // -1 stands for a figure not measured yet, which keeps it apart from a real 0.
    out.frameAgeMs = stats.frameAge ? stats.frameAge->median : -1;
    out.rttMs = stats.rtt ? stats.rtt->median : -1;
    out.device = device;
    out.frameAgeMaxMs = stats.frameAge ? stats.frameAge->max : -1;
    out.rttMaxMs = stats.rtt ? stats.rtt->max : -1;
    return out;
}

void ClientStatsReporter::attach(StreamClient& client) {
    // Attaching the same client again keeps the one subscription; another client replaces it, so
    // each change is reported once.
    if (client_ == &client) return;
    QObject::disconnect(subscription_);
    client_ = &client;
    subscription_ = connect(&client, &StreamClient::linkStatsChanged, this, &ClientStatsReporter::report);
}

void ClientStatsReporter::report() {
    if (!client_ || !client_->connected()) return;
    const auto& stats = client_->linkStats();
    if (!stats) return;
    client_->sendRecord(StreamMessageKind::clientStats, statsFor(*stats, deviceName()));
}

} // namespace tovi
