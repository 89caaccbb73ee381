#pragma once

// What keeps a running session honest on the network queue: the pointer feed shared with the
// input surfaces, the input pacer and the link meter, wired to the session's link, sender,
// picture path and dispatcher. Owned by the session core; every hook holds the core weakly.

#include <memory>

#include "input/PointerFeed.h"
#include "session/InputPacer.h"
#include "session/LinkMeter.h"

namespace tovi {

struct SessionCore;

struct LiveLink {
    PointerFeed feed;
    std::unique_ptr<InputPacer> pacer;
    std::unique_ptr<LinkMeter> meter;

    // Builds the pieces over `core`, which must have its link, sender, video and dispatcher.
    static std::unique_ptr<LiveLink> make(const std::shared_ptr<SessionCore>& core);

    // The reader got bytes of `connection` (network queue).
    void received(SessionCore& core, const ConnectionRef& connection);
    // The session ended: no waiting move, no measuring (network queue).
    void reset();
};

} // namespace tovi
