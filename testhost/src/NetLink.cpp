/*
 * Counts bytes handed to the connection until their sends complete, so that finish() closes it
 * only after the last one.
 */
#include "NetLink.h"

namespace tovi::testhost {

void NetLink::write(Bytes bytes) {
    const auto size = bytes.size();
    queued_ += size;
    std::weak_ptr<NetLink> weak = weak_from_this();
    connection_->send(std::move(bytes), [weak, size](const std::optional<NetworkError>&) {
        const auto self = weak.lock();
        if (!self) return;
        // Subtracted after an error too, so a failed send cannot keep finish() waiting.
        self->queued_ -= size;
        if (self->finishing_ && self->queued_ == 0) self->connection_->cancel();
    });
}

void NetLink::finish() {
    finishing_ = true;
    if (queued_ == 0) connection_->cancel();
}

} // namespace tovi::testhost
