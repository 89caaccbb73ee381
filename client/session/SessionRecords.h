#pragma once

// The records of a session object: the live session, what is kept to dial a lost Mac again,
// why a session was dialled, a notice, how a connection ended, and the published state.

#include <optional>
#include <variant>
#include <string>
#include <vector>

#include <QDateTime>
#include <QSize>

#include "connect/DialReason.h"
#include "connect/FoundMac.h"
#include "connect/RemoteDialPolicy.h"
#include "connect/RemoteRoute.h"
#include "connect/HomeDialing.h"
#include "tovi/session/StreamSource.h"
#include "tovi/session/ToviDisplay.h"
#include "tovi/session/WindowInfo.h"

namespace tovi {

// How the live session reaches its Mac.
struct SessionRoute {
    struct Network {
        bool operator==(const Network&) const = default;
    };
    struct Direct {
        bool operator==(const Direct&) const = default;
    };
    std::variant<RemoteRoute, Network, Direct> value;

    bool isHome() const { return !std::holds_alternative<RemoteRoute>(value); }
    bool operator==(const SessionRoute&) const = default;
};

// The live session.
struct Session {
    SessionRoute route;
    std::optional<std::string> macID;
    std::optional<std::string> bonjourName;
    // The away dial's candidate that answered.
    std::optional<RemoteDialPolicy::Candidate> candidate;
    std::optional<DialReason> why;
    std::optional<DiscoveryPolicy::HomeTrust> home;
    std::optional<HomeRow> row;
    std::optional<DialEndpoint> endpoint;
};

// What is kept of a lost session so that it can be dialled again.
struct Reconnect {
    std::optional<std::string> macID;
    std::optional<std::string> bonjourName;
    std::string name;
    double lostAt = 0;
    bool remoteAllowed = false;
    bool afterQuit = false;
    // Failed away dials so far, and the earliest uptime of the next.
    int remoteFailures = 0;
    double nextRemoteAt = 0;
    // The key an open-door Mac showed on the lost session: an automatic re-dial pins it.
    std::optional<Bytes> seenKey = std::nullopt;
    // The re-dials of one sighting of the Mac's row.
    std::optional<double> rowListing = std::nullopt;
    int rowDials = 0;
    std::optional<double> lastRowDialAt = std::nullopt;
    // The device's path signature at the loss: a Mac that just left the listing is waited for
    // only while the device is still on that path.
    std::string pathAtLoss = {};
    // The Mac's Bonjour name was in the direct-wireless list at the loss: it is given longer to
    // come back before it is dialled away.
    bool rememberedDirect = false;
    // The Mac refused the handshake in a way it repeats (another TLS version or protocol name):
    // its line stands while the re-dials keep the reconnect rules' spacing, the refused dial
    // counting as the first.
    std::optional<std::string> refusal = std::nullopt;
};

struct Notice {
    std::string text;
    bool storeLink = false;
    bool operator==(const Notice&) const = default;
};

// How a connection ended, beyond its network error.
enum class SessionEnd { notOrrel, noWindowList, timeout };

struct PublishedState {
    std::string status = "Looking for Macs on this network";
    bool connected = false;
    QDateTime connectedAt;
    bool connectedDirectly = false;
    std::optional<DiscoveryPolicy::Method> route;
    std::optional<Notice> notice;
    bool viewOnly = false;
    bool hostAllowsRemoteInput = true;
    std::string macName;
    std::optional<std::string> hostVersion;
    std::optional<std::int64_t> hostProtocol;
    std::int64_t hostFrameRateCeiling = 120;
    std::optional<std::int64_t> hostGestures;
    std::optional<std::int64_t> hostClipboard;
    std::vector<WindowInfo> windows;
    StreamSource active = StreamSource::none();
    std::vector<ToviDisplay> displays;
    std::optional<std::uint32_t> desktopDisplay;
    QSize videoSize{0, 0};
    bool actualPixels = false;
    double canvasZoom = 1;
    bool supportsFullColor = false, fullColor = false;
    bool supportsMotionColor = false, motionColor = false;
    bool supportsHDR = false, hdrEnabled = false;
    std::optional<std::string> colorError;
    bool showsShortcutBar = false;
    bool relativePictureInput = false;
    bool showsPictureMouseButtons = false;
    bool showsConnectionStats = false;
    bool inputPaused = false;
    bool overCable = false;
    bool autoMuteHostWhenListening = true;
};

} // namespace tovi
