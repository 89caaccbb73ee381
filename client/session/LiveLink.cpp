/*
 * Builds the input pacer and the link meter for a session core and connects their hooks to its
 * link, sender, picture path and dispatcher. Input goes from the pacer to the sender, while
 * measurements and losses noticed on the network queue are handed to the StreamClient through
 * onMain. Received bytes reach the meter only for the current connection, and reset quiets both
 * pieces when the session ends.
 */
#include "session/LiveLink.h"

#include "session/PathFollower.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "tovi/core/Log.h"

namespace tovi {

std::unique_ptr<LiveLink> LiveLink::make(const std::shared_ptr<SessionCore>& core) {
    auto live = std::make_unique<LiveLink>();
    // The core owns this object, so hooks holding the core strongly would form a cycle and neither
    // would be freed.
    std::weak_ptr<SessionCore> weak = core;
    auto media = core->env.mediaClock;
    // The pacer and the meter lock this for each timer step, so the core cannot disappear halfway
    // through one.
    auto owner = [weak]() -> std::shared_ptr<const void> { return weak.lock(); };

    InputPacer::Hooks pacing;
    pacing.media = media;
    pacing.owner = owner;
    pacing.send = [weak](const InputEvent& event) {
        if (auto alive = weak.lock()) alive->sender.sendEncoded(StreamMessageKind::input, Wire::encode(event));
    };
    pacing.note = [weak, media](const InputEvent& event) {
        auto alive = weak.lock();
        if (!alive) return;
        // The pointer is redrawn only when the feed answers true. The feed is reached through the
        // core, so the core's live member must be set before the first event is paced.
        if (alive->live->feed.sent(PointerFeedState::Sent::of(event), media()))
            SessionCore::onMain(weak, [](StreamClient& client) { client.renderPointer(); });
    };
    live->pacer = std::make_unique<InputPacer>(*core->env.network, std::move(pacing));

    LinkMeter::Hooks measuring;
    measuring.media = media;
    measuring.owner = owner;
    measuring.wall = core->env.wallClock;
    measuring.current = [weak]() -> ConnectionRef {
        auto alive = weak.lock();
        return alive ? alive->link.current() : nullptr;
    };
    measuring.takeVideo = [weak] {
        auto alive = weak.lock();
        return alive ? alive->video.takeBookkeeping() : VideoPath::Bookkeeping{};
    };
    measuring.takeRtt = [weak] {
        auto alive = weak.lock();
        // Without a dispatcher the window simply has no round trips.
        return alive && alive->dispatcher ? alive->dispatcher->takeRttSamples() : std::vector<double>{};
    };
    measuring.windowClosed = [weak](const ConnectionRef& connection, const LinkStats& stats) {
        SessionCore::onMain(weak, [weak, connection, stats](StreamClient& client) {
            auto alive = weak.lock();
            // Checked again on the main thread, because the connection may have been replaced
            // while the call was waiting; its statistics would then be credited to the new one.
            if (alive && alive->link.current() == connection) client.linkWindowClosed(stats);
        });
    };
    measuring.lost = [weak](const ConnectionRef& connection, const std::string& line) {
        Log::info(Log::Tag::session, line);
        SessionCore::onMain(weak, [connection](StreamClient& client) {
            client.connectionLost(connection, std::nullopt, std::nullopt);
        });
    };
    measuring.viabilityChanged = [weak](const ConnectionRef& connection, bool viable) {
        SessionCore::onMain(weak, [connection, viable](StreamClient& client) {
            client.pathFollower().viabilityChanged(connection, viable);
        });
    };
    live->meter = std::make_unique<LinkMeter>(*core->env.network, std::move(measuring));
    return live;
}

void LiveLink::received(SessionCore& core, const ConnectionRef& connection) {
    // Late bytes from a replaced connection must not hide the silence of the one being measured.
    if (connection && core.link.current() == connection) meter->received();
}

void LiveLink::reset() {
    pacer->reset();
    meter->stop();
}

} // namespace tovi
