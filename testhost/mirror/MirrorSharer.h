#pragma once

// The sharing device of a screen mirror, for tests and trying the viewer: it joins a waiting
// viewer by its invitation, or waits on a VPN address with a viewing code of its own for a
// viewer to dial in; then it sends frames (pictures, sound, the camera permission, or any bytes
// a test wants) and keeps what the viewer sends back. Runs on the scheduler it is given. No Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/mirror/ToviMirrorInvite.h"
#include "tovi/net/Connection.h"
#include "tovi/net/Listener.h"

namespace tovi::testhost {

class MirrorSharer : public std::enable_shared_from_this<MirrorSharer> {
public:
    // Dials the viewer that handed out `invite`.
    static std::shared_ptr<MirrorSharer> join(const ToviMirrorInvite& invite, Scheduler& queue,
                                              std::shared_ptr<net::NetworkThread> thread = nullptr);
    // Waits on `host` for one viewer; `viewingCode()` names it once the listener is ready. A
    // second viewer replaces the first (a restart of the broadcast, as the viewer sees it).
    static std::shared_ptr<MirrorSharer> share(const std::string& host, bool audio, bool camera, Scheduler& queue,
                                               std::shared_ptr<net::NetworkThread> thread = nullptr);
    ~MirrorSharer();

    bool linked() const { return link_ && link_->state() == net::ConnectionState::ready; }
    bool ended() const { return ended_; }
    const std::optional<std::string>& viewingCode() const { return viewingCode_; }
    // The one-byte messages the viewer has sent, in order.
    const Bytes& received() const { return received_; }
    int links() const { return links_; }

    void sendPicture(ByteView body);
    void sendAudio(ByteView packet); // interleaved 16-bit stereo; empty: the sound has ended
    void sendPermission();
    void sendRaw(Bytes bytes);
    // Closes the link (the broadcast ends).
    void end();

    std::function<void()> onLinked;

private:
    MirrorSharer(Scheduler& queue, std::shared_ptr<net::NetworkThread> thread);
    void adopt(std::shared_ptr<net::Connection> connection);
    void read();

    Scheduler& queue_;
    std::shared_ptr<net::NetworkThread> thread_;
    std::shared_ptr<net::Listener> listener_;
    std::shared_ptr<net::Connection> link_;
    std::optional<std::string> viewingCode_;
    Bytes received_;
    bool ended_ = false;
    int links_ = 0;
};

} // namespace tovi::testhost
