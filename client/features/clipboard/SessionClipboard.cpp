/*
 * Builds the two ports through which the clipboard and this-device features reach a session. The
 * clipboard port goes through the shared handle and copes with a client that is gone, while the
 * device port holds a plain reference to its client.
 */
#include "clipboard/SessionClipboard.h"

#include <QAccessible>

#include "session/SessionServices.h"
#include "session/StreamClient.h"

namespace tovi {

ClipboardSharing::Port clipboardPort(std::shared_ptr<ClientHandle> handle) {
    // The readers the session services use, and the worst round trip for the send rate.
    auto session = portFor(nullptr, handle);
    ClipboardSharing::Port port;
    port.send = std::move(session.send);
    port.connected = std::move(session.connected);
    port.viewOnly = std::move(session.viewOnly);
    port.macName = std::move(session.macName);
    // The client is looked up on every call, so a session that has ended yields no value instead
    // of a dangling pointer.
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
        // An invalid variant becomes no level at all, which stays distinct from a level of 0.
        return level.isValid() ? std::optional<std::int64_t>(level.toLongLong()) : std::nullopt;
    };
    port.macName = [&client] { return client.macName().toStdString(); };
    port.sendGesture = [&client](TrackpadGestures::Gesture gesture) { return client.sendGesture(gesture, 3); };
    port.screenReader = [] { return QAccessible::isActive(); };
    return port;
}

} // namespace tovi
