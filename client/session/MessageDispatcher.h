#pragma once

// The one switch over every kind the host sends. Runs on the network queue, once per complete
// message of the current connection, in arrival order: it checks and decodes the payload, keeps
// the little state of the network queue (the picture path, round-trip samples), hands pictures
// to the display view's sink, and posts everything that changes published state to the main
// thread, each follow-up under its connection guard. A message it cannot use is dropped
// silently; it never answers, reports or ends the session.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "connect/SessionConnection.h"
#include "session/PictureDecodes.h"
#include "session/SessionFeatures.h"
#include "tovi/pairing/SignedMacInfo.h"
#include "tovi/settings/HostSettingsState.h"
#include "tovi/session/AppInfo.h"
#include "session/VideoPath.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/WindowList.h"

namespace tovi {

class SessionLink;

// Follow-ups that change the session object's own published state (main thread).
class SessionFollowUps {
public:
    virtual ~SessionFollowUps() = default;
    virtual void windowList(const WindowList& list) = 0;
    virtual void colorState(std::uint8_t state) = 0;
    virtual void motionColor(std::uint8_t state) = 0;
    virtual void hdrState(std::uint8_t state) = 0;
    virtual void requestColorBase() = 0;
    virtual void inputState(bool allowed) = 0;
    virtual void goodbye(const Goodbye& goodbye) = 0;
    virtual void pongArrived(double uptime) = 0;
    // The caches of the window strip and the app drawer.
    virtual void thumbnail(std::uint32_t windowID, const QImage& image) = 0;
    virtual void appIcon(const std::string& bundleID, const QImage& image) = 0;
    // The Mac's cursor picture, which the pointer sprite draws.
    virtual void cursorPicture(const QImage& /*image*/, const CursorShape& /*shape*/) {}
    // The host's app list and its settings report, kept for the stream screen.
    virtual void appsListed(const std::vector<AppInfo>& /*apps*/) {}
    virtual void settingsReported(const HostSettingsState& /*state*/) {}
    // The Mac's signed description, with the peer key of the connection it came on.
    virtual void macInfoReceived(const SignedMacInfo& /*info*/, const std::optional<Bytes>& /*connectionKey*/) {}
    // The host takes pencil samples (its empty pencil message).
    virtual void pencilSupported() {}
};

class MessageDispatcher {
public:
    enum class Guard { sameConnection, sameOrNone, unguarded };
    // Posts `work` to the main thread; it runs only while the session object lives and the
    // guard holds for `connection` against the link's current connection read there.
    using PostMain = std::function<void(Guard guard, ConnectionRef connection, std::function<void()> work)>;

    struct Clocks {
        std::function<double()> media;  // monotonic seconds, the clock pings carry
        std::function<double()> uptime;  // seconds of uptime
    };

    // Pictures (thumbnails, icons, cursors, display previews) are decoded on `pictures`; without
    // it, at once on the network queue.
    MessageDispatcher(SessionLink& link, VideoPath& video, SessionFeatures features, SessionFollowUps& client,
                      PostMain postMain, Clocks clocks, std::shared_ptr<Scheduler> pictures = nullptr);

    void handle(const StreamHeader& header, Bytes payload);

    // Round trips measured from pongs since the last call (network queue).
    std::vector<double> takeRttSamples() { return std::exchange(rttSamples_, {}); }

private:
    // The newest of a kind that replaces its predecessors (window lists, menu bars): one follow-up
    // waits at a time and takes the newest version when it runs. Shared with that follow-up.
    template <typename Record>
    struct Latest {
        std::mutex lock;
        std::optional<Record> record;
        ConnectionRef connection;
    };
    template <typename Record, typename Apply>
    void postLatest(const std::shared_ptr<Latest<Record>>& latest, Guard guard, Record record, Apply apply);

    void post(Guard guard, const ConnectionRef& connection, std::function<void()> work);
    void pong(Bytes payload);

    SessionLink& link_;
    VideoPath& video_;
    SessionFeatures features_;
    SessionFollowUps& client_;
    PostMain postMain_;
    Clocks clocks_;
    std::vector<double> rttSamples_;
    std::shared_ptr<Latest<WindowList>> latestList_ = std::make_shared<Latest<WindowList>>();
    std::shared_ptr<Latest<MacMenu>> latestMenuBar_ = std::make_shared<Latest<MacMenu>>();
    PictureDecodes pictures_; // last: its queued decodes go before the rest
};

} // namespace tovi
