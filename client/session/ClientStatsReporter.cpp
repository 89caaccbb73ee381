#include "session/ClientStatsReporter.h"

#include <sys/utsname.h>

#include <cstring>

#include <QString>

#include "session/StreamClient.h"

namespace tovi {
namespace {

// A field of the system's identification: the bytes up to the first zero, at most 256, as UTF-8
// with invalid bytes replaced.
std::string field(const char* bytes, std::size_t capacity) {
    const auto length = ::strnlen(bytes, std::min<std::size_t>(capacity, 256));
    return QString::fromUtf8(bytes, static_cast<qsizetype>(length)).toStdString();
}

std::optional<utsname> identification() {
    utsname name{};
    if (::uname(&name) != 0) return std::nullopt;
    return name;
}

} // namespace

ClientStatsReporter::~ClientStatsReporter() { QObject::disconnect(subscription_); }

std::string ClientStatsReporter::hardwareIdentifier() {
    auto name = identification();
    return name ? field(name->machine, sizeof(name->machine)) : std::string();
}

std::string ClientStatsReporter::deviceNameFrom(const std::optional<std::string>& node, const std::string& hardware) {
    std::string name = node.value_or("computer");
    if (!hardware.empty()) name += " (" + hardware + ")";
    return name;
}

const std::string& ClientStatsReporter::deviceName() {
    static const std::string name = [] {
        auto id = identification();
        std::optional<std::string> node;
        if (id) node = field(id->nodename, sizeof(id->nodename));
        return deviceNameFrom(node, hardwareIdentifier());
    }();
    return name;
}

ClientStats ClientStatsReporter::statsFor(const LinkStats& stats, const std::string& device) {
    ClientStats out;
    out.fps = stats.fps;
    out.frameAgeMs = stats.frameAge ? stats.frameAge->median : -1;
    out.rttMs = stats.rtt ? stats.rtt->median : -1;
    out.device = device;
    out.frameAgeMaxMs = stats.frameAge ? stats.frameAge->max : -1;
    out.rttMaxMs = stats.rtt ? stats.rtt->max : -1;
    return out;
}

void ClientStatsReporter::attach(StreamClient& client) {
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
