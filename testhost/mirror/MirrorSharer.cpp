/*
 * Plays the sharing side of a screen mirror over one link at a time, either dialled from an
 * invitation or accepted by a listener. Both routes end in `adopt`, which makes a connection the
 * current link and, once it is ready, starts a read loop that collects the viewer's bytes. The
 * send methods frame their data as a 32-bit big-endian header plus body and pass it to `sendRaw`.
 * There are no locks, so callers must stay on the queue given at creation.
 */
#include "MirrorSharer.h"

#include <openssl/rand.h>

#include "tovi/core/BigEndian.h"

namespace tovi::testhost {

MirrorSharer::MirrorSharer(Scheduler& queue, std::shared_ptr<net::NetworkThread> thread)
    : queue_(queue), thread_(thread ? std::move(thread) : net::NetworkThread::shared()) {}

// Handlers hold only weak pointers, so one that runs after this finds nothing to lock and returns.
MirrorSharer::~MirrorSharer() {
    if (listener_) listener_->cancel();
    if (link_) link_->cancel();
}

std::shared_ptr<MirrorSharer> MirrorSharer::join(const ToviMirrorInvite& invite, Scheduler& queue,
                                                 std::shared_ptr<net::NetworkThread> thread) {
    auto sharer = std::shared_ptr<MirrorSharer>(new MirrorSharer(queue, std::move(thread)));
    // `adopt` calls `weak_from_this`, so it must run after a shared pointer owns the object, not
    // in the constructor.
    sharer->adopt(net::Connection::make({invite.host, invite.port}, ToviMirrorInvite::parameters(invite.key),
                                        sharer->thread_));
    return sharer;
}

std::shared_ptr<MirrorSharer> MirrorSharer::share(const std::string& host, bool audio, bool camera, Scheduler& queue,
                                                  std::shared_ptr<net::NetworkThread> thread) {
    auto sharer = std::shared_ptr<MirrorSharer>(new MirrorSharer(queue, std::move(thread)));
    Bytes key(32);
    RAND_bytes(key.data(), static_cast<int>(key.size()));
    // Port 0 lets the system choose, so the viewing code can be made only when the listener is
    // ready and its port is known.
    sharer->listener_ = net::Listener::make({host, 0}, ToviMirrorInvite::parameters(key), sharer->thread_);
    const std::weak_ptr<MirrorSharer> weak = sharer;
    sharer->listener_->setStateHandler([weak, host, key, audio, camera](net::ListenerState state,
                                                                        const std::optional<NetworkError>&) {
        const auto self = weak.lock();
        if (!self || state != net::ListenerState::ready) return;
        // The camera wins over sound: with both asked for, the invitation offers no audio.
        const ToviMirrorInvite invite(host, self->listener_->port(), key, audio && !camera);
        self->viewingCode_ = camera ? invite.recordableCameraViewingCode() : invite.viewingCode();
    });
    sharer->listener_->setNewConnectionHandler([weak](std::shared_ptr<net::Connection> connection) {
        if (const auto self = weak.lock()) self->adopt(std::move(connection));
    });
    sharer->listener_->start(queue);
    return sharer;
}

void MirrorSharer::adopt(std::shared_ptr<net::Connection> connection) {
    if (link_) link_->cancel();
    link_ = connection;
    // Set after the old link's cancel, so an end reported during that call does not mark the new
    // link as ended.
    ended_ = false;
    const std::weak_ptr<MirrorSharer> weak = weak_from_this();
    const std::weak_ptr<net::Connection> weakLink = connection;
    connection->setStateHandler([weak, weakLink](net::ConnectionState state, const std::optional<NetworkError>&) {
        const auto self = weak.lock();
        const auto link = weakLink.lock();
        // A replaced link may still report; without this check its cancellation would end the
        // current one.
        if (!self || !link || link != self->link_) return;
        if (state == net::ConnectionState::ready) {
            ++self->links_;
            self->read();
            if (self->onLinked) self->onLinked();
        } else if (state == net::ConnectionState::failed || state == net::ConnectionState::cancelled) {
            self->ended_ = true;
        }
    });
    connection->start(queue_);
}

void MirrorSharer::read() {
    const std::weak_ptr<MirrorSharer> weak = weak_from_this();
    const std::weak_ptr<net::Connection> weakLink = link_;
    link_->receive(1, 64, [weak, weakLink](Bytes data, bool complete, const std::optional<NetworkError>& error) {
        const auto self = weak.lock();
        const auto link = weakLink.lock();
        if (!self || !link || link != self->link_) return;
        // Stored before the end is checked, so bytes arriving with the close are kept. Bytes from
        // earlier links stay in front.
        self->received_.insert(self->received_.end(), data.begin(), data.end());
        if (complete || error) {
            self->ended_ = true;
            return;
        }
        self->read();
    });
}

void MirrorSharer::sendPicture(ByteView body) {
    Bytes frame;
    // A 4000-byte body gets the header 00 00 0F A0.
    appendBigEndian<std::uint32_t>(frame, static_cast<std::uint32_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    sendRaw(std::move(frame));
}

// The flag shares the header word with the length, so an empty packet is a header holding the flag
// alone.
void MirrorSharer::sendAudio(ByteView packet) {
    Bytes frame;
    appendBigEndian<std::uint32_t>(frame, ToviMirrorInvite::audioFlag | static_cast<std::uint32_t>(packet.size()));
    frame.insert(frame.end(), packet.begin(), packet.end());
    sendRaw(std::move(frame));
}

void MirrorSharer::sendPermission() {
    Bytes frame;
    appendBigEndian<std::uint32_t>(frame, ToviMirrorInvite::cameraRecordingPermission);
    sendRaw(std::move(frame));
}

// Adds no framing, so a caller can send a header without its body. Without a link the bytes are
// dropped silently.
void MirrorSharer::sendRaw(Bytes bytes) {
    if (link_) link_->send(std::move(bytes));
}

void MirrorSharer::end() {
    // What was sent goes out before the link closes: the empty send holds it until then.
    if (auto link = std::move(link_)) {
        link->send({}, [keep = link](const std::optional<NetworkError>&) {});
        link->cancel();
    }
    link_.reset();
    ended_ = true;
}

} // namespace tovi::testhost
