#pragma once

// The Mac's pointer reports (network queue): a report older than the input the device has sent
// on this connection, an echo of the device's own motion, or one that arrives while a paced move
// waits is ignored; any other hands control to the Mac's pointer and re-seeds the trackpad.
// A visible change asks the main thread to redraw the sprite.

#include <functional>
#include <memory>

#include "session/SessionFeatures.h"

namespace tovi {

struct SessionCore;

class MacPointerReceiver final : public PointerFeature {
public:
    // `redraw` runs on the network queue and posts the redraw to the main thread.
    MacPointerReceiver(std::weak_ptr<SessionCore> core, std::function<void()> redraw)
        : core_(std::move(core)), redraw_(std::move(redraw)) {}

    void receivePointer(const Bytes& payload) override;

    // The receiver of a session, redrawing through its session object.
    static std::shared_ptr<MacPointerReceiver> forSession(const std::shared_ptr<SessionCore>& core);

private:
    std::weak_ptr<SessionCore> core_;
    std::function<void()> redraw_;
};

} // namespace tovi
