#include "clipboard/SessionClipboard.h"

#include <QAccessible>

#include "session/SessionServices.h"
#include "session/StreamClient.h"

namespace tovi {

ClipboardSharing::Port clipboardPort(std::shared_ptr<ClientHandle> handle) {
    ClipboardSharing::Port port;
    port.send = [handle](StreamMessageKind kind, Bytes payload) {
        if (auto* client = handle->client()) client->send(kind, std::move(payload));
    };
    port.connected = [handle] {
        auto* client = handle->client();
        return client && client->connected();
    };
    port.viewOnly = [handle] {
        auto* client = handle->client();
        return client && client->viewOnly();
    };
    port.macName = [handle] {
        auto* client = handle->client();
        return client ? client->macName().toStdString() : std::string();
    };
    port.worstRttMs = [handle] {
        auto* client = handle->client();
        return client ? client->lastRttMaxMs() : std::optional<std::int64_t>();
    };
    return port;
}

ThisDeviceModel::Port thisDevicePort(StreamClient& client) {
    ThisDeviceModel::Port port;
    port.hostGestures = [&client] {
        const auto level = client.hostGestures();
        return level.isValid() ? std::optional<std::int64_t>(level.toLongLong()) : std::nullopt;
    };
    port.macName = [&client] { return client.macName().toStdString(); };
    port.sendGesture = [&client](TrackpadGestures::Gesture gesture) { return client.sendGesture(gesture, 3); };
    port.screenReader = [] { return QAccessible::isActive(); };
    return port;
}

} // namespace tovi
