#pragma once

// The parts of a session object that work on both threads. Closures hold the core weakly;
// `client` is set while the session object lives and is read and cleared on the main thread
// only, so a main-thread step that finds it set may use the object.

#include <memory>

#include "session/LiveLink.h"
#include "session/MessageDispatcher.h"
#include "session/SessionEnvironment.h"
#include "session/SessionLink.h"
#include "session/SessionSender.h"
#include "session/VideoPath.h"

namespace tovi {

class StreamClient;

struct SessionCore {
    explicit SessionCore(SessionEnvironment environment);

    SessionEnvironment env;
    SessionLink link;
    SessionSender sender;
    VideoPath video;
    std::unique_ptr<MessageDispatcher> dispatcher;
    std::unique_ptr<LiveLink> live; // pointer feed, input pacer, link meter
    StreamClient* client = nullptr;

    // Runs `work` on the main thread while the session object lives.
    template <typename Work>
    static void onMain(const std::weak_ptr<SessionCore>& weak, Work work) {
        auto core = weak.lock();
        if (!core) return;
        core->env.main->post([weak, work = std::move(work)]() mutable {
            auto alive = weak.lock();
            if (alive && alive->client) work(*alive->client);
        });
    }
};

} // namespace tovi
