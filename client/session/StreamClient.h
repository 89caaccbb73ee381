#pragma once

// The session object of one window: dials a Mac, keeps exactly one live session connection,
// reads and dispatches the host's messages, sends the device's messages and publishes what the
// screens show. Published state changes on the main thread only. The behaviour lives in its
// components (SessionLink, SessionSender, MessageDispatcher, VideoPath, HomeConnector,
// SessionReading); this object holds their state together and publishes it.

#include <QDateTime>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connect/FoundMac.h"
#include "connect/HomeDialing.h"
#include "connect/SavedMac.h"
#include "input/InputPoint.h"
#include "input/PointerFeed.h"
#include "input/TrackpadGestures.h"
#include "session/LinkStats.h"
#include "session/MessageDispatcher.h"
#include "session/PictureCache.h"
#include "session/SessionEnvironment.h"
#include "session/SessionRecords.h"
#include "tovi/net/PathMonitor.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/ToviPencilEvent.h"
#include "tovi/session/AppInfo.h"
#include "tovi/session/StreamSource.h"
#include "tovi/settings/HostSettingsState.h"
#include "tovi/session/ToviDisplay.h"
#include "tovi/session/Viewport.h"
#include "tovi/session/WindowInfo.h"
#include "video/CursorImage.h"

namespace tovi {

class AwayDial;
class HomeConnector;
struct LiveLink;
struct LiveState;
class PathFollower;
class PathMover;
class PairingFlows;
struct PairingTarget;
struct PairingWindow;
class SessionLink;
class StreamClientPairing;
class SessionReading;
class SessionSender;
struct SessionCore;

class StreamClient : public QObject, private SessionFollowUps {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(QDateTime connectedAt READ connectedAt NOTIFY stateChanged)
    Q_PROPERTY(bool connectedDirectly READ connectedDirectly NOTIFY stateChanged)
    Q_PROPERTY(QString route READ routeName NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY stateChanged)
    Q_PROPERTY(bool noticeStoreLink READ noticeStoreLink NOTIFY stateChanged)
    Q_PROPERTY(bool viewOnly READ viewOnly WRITE setViewOnly NOTIFY stateChanged)
    Q_PROPERTY(bool hostAllowsRemoteInput READ hostAllowsRemoteInput NOTIFY stateChanged)
    Q_PROPERTY(QString macName READ macName NOTIFY stateChanged)
    Q_PROPERTY(QVariant hostVersion READ hostVersion NOTIFY stateChanged)
    Q_PROPERTY(QVariant hostProtocol READ hostProtocol NOTIFY stateChanged)
    Q_PROPERTY(int hostFrameRateCeiling READ hostFrameRateCeiling NOTIFY stateChanged)
    Q_PROPERTY(QVariant hostGestures READ hostGestures NOTIFY stateChanged)
    Q_PROPERTY(QVariant hostClipboard READ hostClipboard NOTIFY stateChanged)
    Q_PROPERTY(QVariantList windows READ windowIDs NOTIFY stateChanged)
    Q_PROPERTY(QString active READ activeName NOTIFY stateChanged)
    Q_PROPERTY(QVariantList displays READ displayList NOTIFY stateChanged)
    Q_PROPERTY(QVariant desktopDisplay READ desktopDisplayID NOTIFY stateChanged)
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY stateChanged)
    Q_PROPERTY(bool actualPixels READ actualPixels WRITE setActualPixels NOTIFY stateChanged)
    Q_PROPERTY(double canvasZoom READ canvasZoom WRITE setCanvasZoom NOTIFY stateChanged)
    Q_PROPERTY(bool supportsFullColor READ supportsFullColor NOTIFY stateChanged)
    Q_PROPERTY(bool fullColor READ fullColor NOTIFY stateChanged)
    Q_PROPERTY(bool supportsMotionColor READ supportsMotionColor NOTIFY stateChanged)
    Q_PROPERTY(bool motionColor READ motionColor NOTIFY stateChanged)
    Q_PROPERTY(bool supportsHDR READ supportsHDR NOTIFY stateChanged)
    Q_PROPERTY(bool hdrEnabled READ hdrEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString colorError READ colorError NOTIFY stateChanged)
    Q_PROPERTY(bool showsShortcutBar READ showsShortcutBar WRITE setShowsShortcutBar NOTIFY stateChanged)
    Q_PROPERTY(bool relativePictureInput READ relativePictureInput NOTIFY stateChanged)
    Q_PROPERTY(bool showsPictureMouseButtons READ showsPictureMouseButtons NOTIFY stateChanged)
    Q_PROPERTY(bool showsConnectionStats READ showsConnectionStats WRITE setShowsConnectionStats NOTIFY stateChanged)
    Q_PROPERTY(bool inputPaused READ inputPaused WRITE setInputPaused NOTIFY stateChanged)
    // The session runs over the cable straight to the Mac (checked when a connection becomes the session's).
    Q_PROPERTY(bool overCable READ overCable NOTIFY stateChanged)
    Q_PROPERTY(bool slowLink READ slowLink NOTIFY linkStatsChanged)
    Q_PROPERTY(bool autoMuteHostWhenListening READ autoMuteHostWhenListening WRITE setAutoMuteHostWhenListening
                   NOTIFY stateChanged)

public:
    explicit StreamClient(SessionEnvironment environment, QObject* parent = nullptr);
    ~StreamClient() override;

    // --- Published state (main thread).
    QString status() const { return QString::fromStdString(state_.status); }
    bool connected() const { return state_.connected; }
    QDateTime connectedAt() const { return state_.connectedAt; }
    bool connectedDirectly() const { return state_.connectedDirectly; }
    QString routeName() const;
    QString noticeText() const { return state_.notice ? QString::fromStdString(state_.notice->text) : QString(); }
    bool noticeStoreLink() const { return state_.notice && state_.notice->storeLink; }
    bool viewOnly() const { return state_.viewOnly; }
    bool inputPaused() const { return state_.inputPaused; }
    bool overCable() const { return state_.overCable; }
    bool hostSupportsPencil() const { return hostPencil_; }
    bool hostAllowsRemoteInput() const { return state_.hostAllowsRemoteInput; }
    QString macName() const { return QString::fromStdString(state_.macName); }
    // The connected Mac as the screens name it: a saved Mac by its shown name (the person's
    // nickname, numbered among equal names), any other by the name it gives itself.
    QString shownMacName() const;
    QVariant hostVersion() const;
    QVariant hostProtocol() const;
    int hostFrameRateCeiling() const { return static_cast<int>(state_.hostFrameRateCeiling); }
    QVariant hostGestures() const;
    QVariant hostClipboard() const;
    QVariantList windowIDs() const;
    QString activeName() const;
    QVariantList displayList() const;
    QVariant desktopDisplayID() const;
    QSize videoSize() const { return state_.videoSize; }
    bool actualPixels() const { return state_.actualPixels; }
    double canvasZoom() const { return state_.canvasZoom; }
    bool supportsFullColor() const { return state_.supportsFullColor; }
    bool fullColor() const { return state_.fullColor; }
    bool supportsMotionColor() const { return state_.supportsMotionColor; }
    bool motionColor() const { return state_.motionColor; }
    bool supportsHDR() const { return state_.supportsHDR; }
    bool hdrEnabled() const { return state_.hdrEnabled; }
    QString colorError() const { return state_.colorError ? QString::fromStdString(*state_.colorError) : QString(); }
    bool showsShortcutBar() const { return state_.showsShortcutBar; }
    bool relativePictureInput() const { return state_.relativePictureInput; }
    bool showsPictureMouseButtons() const { return state_.showsPictureMouseButtons; }
    bool showsConnectionStats() const { return state_.showsConnectionStats; }
    bool autoMuteHostWhenListening() const { return state_.autoMuteHostWhenListening; }

    const std::vector<WindowInfo>& windows() const { return state_.windows; }
    const StreamSource& active() const { return state_.active; }
    const std::vector<ToviDisplay>& displays() const { return state_.displays; }
    const std::optional<std::uint32_t>& desktopDisplay() const { return state_.desktopDisplay; }
    const std::optional<Session>& session() const { return session_; }
    const std::vector<SavedMac>& savedMacs() const { return savedMacs_; }
    // Rows set aside because the Mac behind them answered with another key than the saved one.
    const std::set<std::string>& pinRefusedRows() const { return pinRefusedRows_; }
    void setSavedMacs(std::vector<SavedMac> macs) { savedMacs_ = std::move(macs); }
    // Where a list the session itself changed is stored (a newer record of a Mac that answered
    // away in place of the old one); the session's own list changes first.
    void setSavedMacsWriter(std::function<void(const std::vector<SavedMac>&)> writer) {
        savedMacsWriter_ = std::move(writer);
    }
    // The Bonjour names of the Macs that allow direct wireless, as the window keeps them: a Mac
    // lost while listed there is given longer to come back before it is dialled away.
    void setDirectWirelessMacs(std::vector<std::string> names) { directWirelessMacs_ = std::move(names); }
    const std::optional<Reconnect>& reconnectRecord() const { return reconnect_; }
    // The user chose a Mac (or forgot the one kept): no older automatic re-dial may overtake that.
    void dropReconnect() { reconnect_.reset(); }
    // A saved Mac is forgotten: its pending reconnection and the times of its listing go with it.
    void forgetMac(const std::string& macID);
    // The dialled Mac's name: the file channel's peer.
    const std::string& hostName() const { return hostName_; }

    // --- Screens' switches (main thread).
    void setViewOnly(bool on);
    void setActualPixels(bool on);
    void setCanvasZoom(double zoom);
    void setShowsShortcutBar(bool on);
    void setShowsConnectionStats(bool on);
    void setAutoMuteHostWhenListening(bool on);
    // The application came back to the foreground or went to the background.
    void applicationStateChanged(bool foreground);

    // --- Dialling (main thread).
    void connectTo(const FoundMac& row);
    bool dial(const FoundMac& row, const std::optional<std::string>& macID, bool tap);
    DiscoveryPolicy::HomeDial homeDecision(const FoundMac& row, const std::optional<std::string>& macID, bool tap) const;
    // Opens the pinned session connection; false only when no TLS parameters could be made.
    bool connect(const DialEndpoint& endpoint, const std::string& name, bool peerToPeer,
                 const std::optional<std::string>& macID, const std::optional<DialEndpoint>& fallback,
                 const DiscoveryPolicy::HomeTrust& trust, const std::optional<HomeRow>& row,
                 const std::optional<std::string>& bonjourName = std::nullopt,
                 std::optional<DialReason> why = std::nullopt);
    // The file channel of a session dialled for files only came ready: that session is complete
    // without a window list.
    void filesOnlyReady();
    // Dials a saved Mac away from home: its announced and typed addresses raced, the winner
    // adopted, a failure worded into `status`. `files` opens a files-only session.
    void dialSaved(const std::string& macID, DialReason why);
    // Who dials a saved Mac away from home for the automatic re-dial (the window: a Mac on this
    // computer at its place); the away dial itself when none is given.
    void setSavedDial(std::function<void(const std::string& macID, DialReason why)> dial) { savedDial_ = std::move(dial); }
    // Takes over a connection the away dial opened and won (its Mac already verified) as the
    // session, dialled under `name`; it is connected at its first window list.
    void adopt(ConnectionRef connection, Session session, const std::string& name);
    // The launch check: the saved Macs are forgotten only when the key store answers that it holds
    // no key; a locked or unreachable keyring leaves them alone.
    void startRemote();
    // The user's disconnect: no reconnect follows.
    Q_INVOKABLE void disconnectFromMac();
    // The same end with the status line that says why (the Mac went to sleep or restarts).
    void disconnectFromMac(const std::string& status);

    // --- Sending (main thread or network queue).
    void send(StreamMessageKind kind, Bytes payload);
    // A whole message, already framed and stamped with `wallClock`, sent as it is.
    void sendMessage(StreamMessageKind kind, Bytes message);
    double wallClock() const;
    template <typename Record>
    void sendRecord(StreamMessageKind kind, const Record& record);
    void sendViewport(const Viewport& viewport);
    // An encoded record: an empty encoding (the record could not be encoded) is dropped and logged.
    void sendEncoded(StreamMessageKind kind, Bytes encoded);

    // --- Colour modes and the view (main thread).
    void setFullColor(bool on);
    void setHDR(bool on);
    void setMotionColor(bool on);
    // Installs the display view's sinks; the last parameter sets are replayed into it.
    void setVideoSink(std::shared_ptr<VideoSink> sink);
    // The view reports the size of the video it shows, or that it cannot show a colour mode.
    void videoSizeChanged(QSize size);
    void colorFailed();

    // --- Input (main thread): paced on the network queue, in call order.
    // While `annotating` answers true only releases pass and gestures are refused (AnnotationGate).
    void setAnnotationGate(std::function<bool()> annotating) { annotating_ = std::move(annotating); }
    void sendInput(const InputEvent& event);
    // True when the gesture was accepted and queued for sending.
    bool sendGesture(TrackpadGestures::Gesture gesture, int fingers);
    // One pencil sample with its pressure and tilt, unpaced; dropped unless the session takes input
    // and the host takes pencil samples.
    void sendPencil(const ToviPencilEvent& event);
    // A key of the on-screen key row: the device first takes over the Mac's pointer where it is.
    void sendFromKeyRow(const InputEvent& event);
    // Input is paused while a card covers the picture (the tour); a recentring move waits for the end.
    void setInputPaused(bool paused);
    // A session connection was opened or adopted, or the session ended.
    void resetPointerFeed();
    // Draws the pointer sprite where the presence and the feed say (main thread).
    void renderPointer();
    // The shown picture changed its size: a pointer this device drives goes back to the middle,
    // on the Mac too.
    void pointerFrameChanged();
    // Where a surface of this device drives its own pointer (none: it stopped), and which surface.
    // The pointer coming or going changes the viewport's local-cursor flag.
    void setOwnPointer(std::optional<InputPoint> at, PointerPresence::Origin origin);
    // Fingers now on the on-screen trackpad; lifting the last one starts its pointer's linger.
    void setTrackpadFingers(int count);
    // Whether the portrait layout, the one with the on-screen trackpad, is shown.
    void setPortraitShown(bool shown);
    // Whether the device draws its own cursor: kept for every later viewport, and the last one
    // sent again 0.2 s after the last change when its flag differs.
    void setLocalCursor(bool on);
    // The session's last viewport is gone (tear-down): no resend of it waits; the wanted flag stays.
    void forgetViewport();
    // Where the display view draws the pointer sprite, or nothing.
    void setPointerSink(std::function<void(std::optional<InputPoint>)> sink);
    std::optional<double> lastInputAt() const;
    // Who controls the Mac's pointer, shared with the input surfaces (the trackpad re-seeds from it).
    PointerFeed& pointerFeed();
    // The Mac's cursor picture, handed to the display view's sprite on every change.
    const std::optional<CursorImage>& cursorShape() const;
    void setCursorSink(std::function<void(const std::optional<CursorImage>&)> sink);

    // --- The measured link (main thread): the latest second, the round trips, the slow mark.
    const std::optional<LinkStats>& linkStats() const;
    std::optional<std::int64_t> lastRttMaxMs() const;
    const std::vector<std::int64_t>& recentRttMedians() const;
    bool slowLink() const;
    // Time spent suspended never counts as silence.
    void resetLiveness();

    // --- Reconnecting (main thread). The rows of the Macs listed now, with when each was first
    // seen; the re-dial after a loss takes its Mac from them.
    void setMacs(std::vector<FoundMac> macs);
    bool reconnectIfListed();

    // The link (tests, and the path moves built on top of it).
    SessionLink& link();
    // Moves of the live session between paths, and what decides them.
    PathMover& mover();
    PathFollower& pathFollower();
    // The device-wide path monitor, started once by the window's start; its reports tell how the
    // current connection's path changed.
    void startPathMonitor(std::unique_ptr<net::PathMonitor> monitor);

    // Every pairing flow of the window (main thread); progress is published as "pairing".
    PairingFlows& pairing();
    // What the window adds to the flows (its rows, store and dial of a saved Mac); given once,
    // before the flows are first used.
    void setPairingWindow(PairingWindow window);
    // Where the running session's Mac answers and its key, when a pairing over the stream can
    // ask it directly: a connected session at home whose Mac's key is known.
    std::optional<PairingTarget> sessionPairingTarget();

    // The host's window pictures and app icons of this session.
    std::optional<QImage> thumbnail(std::uint32_t windowID) const { return thumbnails_.find(windowID); }
    std::optional<QImage> icon(const std::string& bundleID) const { return icons_.find(bundleID); }
    std::size_t iconCount() const { return icons_.size(); }
    static constexpr std::size_t iconLimit = 256;
    static constexpr std::size_t thumbnailLimit = 128;
    // Bytes of decoded pictures each cache keeps at most.
    static constexpr std::size_t pictureCacheBytes = 64u << 20;

    // --- What the stream screen reads and writes (main thread).
    const std::vector<AppInfo>& apps() const { return apps_; }
    // The host's last settings report of this session (its link and away reports), or none.
    const std::optional<HostSettingsState>& hostSettings() const { return hostSettings_; }
    // The user's window order for this Mac, and the host's windows in it (unlisted ones after,
    // in the host's order).
    const std::vector<std::uint32_t>& windowOrder() const { return windowOrder_; }
    std::vector<WindowInfo> orderedWindows() const;
    // Moves a window to a place in the order; nothing for an unknown window or a place outside
    // the list. Not saved until persistWindowOrder.
    void moveWindow(std::uint32_t windowID, int target);
    // Saves the order under "VelnorTovi.windowOrder." + the Mac's name (listed ids first, 64 at most).
    void persistWindowOrder();
    // Uptime of the person's last command or screen action.
    std::optional<double> lastActionAt() const { return lastActionAt_; }
    void noteAction();
    // A source choice or an app launch the person sent.
    std::int64_t choicesSent() const { return choicesSent_; }
    void noteChoice() { ++choicesSent_; }
    const std::optional<Viewport>& lastViewport() const { return lastViewport_; }
    // Whether this session's route holds the viewport's frame rate to 60: over the internet, and
    // over a VPN unless `highRefreshOverVPN`; never at home or by address.
    bool limitsFrameRate(bool highRefreshOverVPN) const;
    // The stored choice of the full frame rate over a VPN ("VelnorTovi.highRefreshOverVPN", off).
    bool highRefreshOverVPN() const;
    // The device draws its own pointer: none until the first choice.
    std::optional<bool> localCursorWanted() const { return localCursorWanted_; }

signals:
    void stateChanged();
    // A window picture or app icon arrived (main thread).
    void picturesChanged();
    // One published property changed: its name and new value.
    void published(const QString& name, const QVariant& value);
    // A window of link statistics was published (every second while measuring), or cleared.
    void linkStatsChanged();

private:
    friend class HomeConnector;
    friend class PathFollower;
    friend class PathMover;
    friend class SessionReading;
    friend struct LiveLink;
    friend class StreamClientPairing;

    // SessionFollowUps (main thread).
    void windowList(const WindowList& list) override;
    void colorState(std::uint8_t state) override;
    void motionColor(std::uint8_t state) override;
    void hdrState(std::uint8_t state) override;
    void requestColorBase() override;
    void inputState(bool allowed) override;
    void goodbye(const Goodbye& goodbye) override;
    void pongArrived(double uptime) override;
    void pencilSupported() override;
    // Whether the connection now carrying the session runs over the cable: published, and its line logged.
    void checkCable(const ConnectionRef& connection);
    // The same again under a running session once this machine's addresses (`own`) changed: an
    // address gained on the cable's link makes it a network. Logged only when the answer changes.
    void recheckCable(const ConnectionRef& connection, const std::vector<net::InterfaceAddress>& own);
    void thumbnail(std::uint32_t windowID, const QImage& image) override;
    void appIcon(const std::string& bundleID, const QImage& image) override;
    void cursorPicture(const QImage& image, const CursorShape& shape) override;
    void appsListed(const std::vector<AppInfo>& apps) override;
    void settingsReported(const HostSettingsState& state) override;
    void macInfoReceived(const SignedMacInfo& info, const std::optional<Bytes>& connectionKey) override;
    // Reads this Mac's stored order: anything but a list of integers is no order; ids keep their
    // low 32 bits. Keys are never removed.
    void loadWindowOrder();

    // Readiness and the end of a session (main thread).
    void awaitFirstList(const ConnectionRef& connection);
    void homeSessionReady();
    void remoteSessionReady();
    void markConnected(const std::string& name);
    void connectionLost(const ConnectionRef& connection, std::optional<NetworkError> error,
                        std::optional<SessionEnd> end);
    void sessionEnded(std::optional<NetworkError> error, std::optional<SessionEnd> end);
    bool homeSessionEnded(const std::optional<NetworkError>& error, const std::optional<std::string>& goodbye);
    void tearDown(const std::string& status, bool restartSearch);
    void automaticDesktop(const StreamSource& previous);
    // The live session's parts (StreamClientLive.cpp).
    void linkWindowClosed(const LinkStats& stats);
    void liveTornDown();
    void keptForReconnect();
    void setUpLive();
    // The re-dial after a loss (StreamClientReconnect.cpp): a dial that ended before its session
    // was connected, the back-off of a saved Mac's place dialled for the away dial.
    void automaticDialEnded(const std::optional<Session>& ended);
    static bool standsForAwayDial(const Session& session);
    // The away dial over this object's state (StreamClientAway.cpp).
    void setUpAway();
    // The saved record of the session's Mac (StreamClientSavedMacs.cpp): a changed list is stored
    // and the rows follow; connected (when and how), revoked, a new key; an away session that
    // ended before its first window list fails as its dial would (true when it did).
    void changeSavedMacs(const std::optional<std::vector<SavedMac>>& changed);
    void noteSessionConnected();
    void revokeIfKeyMatches(SavedMac saved);
    void markNewKey(const std::string& macID);
    bool awaySessionFailed(const std::optional<NetworkError>& error, std::optional<SessionEnd> end,
                           const std::optional<Goodbye>& goodbye);

    template <typename T>
    void publish(T& field, T value, const char* name);
    void publishStatus(std::string text);

    std::shared_ptr<SessionCore> core_;
    std::unique_ptr<HomeConnector> connector_;
    std::shared_ptr<PathFollower> follower_;
    std::unique_ptr<PathMover> mover_;
    std::unique_ptr<StreamClientPairing> pairing_;
    std::unique_ptr<AwayDial> away_;
    std::function<void(const std::vector<SavedMac>&)> savedMacsWriter_;
    std::function<void(const std::string&, DialReason)> savedDial_;
    std::function<bool()> annotating_ = [] { return false; };
    PublishedState state_;
    std::optional<Session> session_;
    std::optional<Reconnect> reconnect_;
    std::optional<Goodbye> goodbye_;
    std::vector<SavedMac> savedMacs_;
    std::vector<std::string> directWirelessMacs_;
    std::string hostName_ = "Mac";
    bool sessionListed_ = false;
    std::optional<std::string> sessionHost_;
    std::int64_t menuToken_ = 1;
    std::int64_t choicesSent_ = 0;
    double lastAutoDesktop_ = -1e18;
    double lastPongAt_ = 0;
    std::optional<Scheduler::TimerId> firstListDeadline_;
    std::optional<StreamSource> resumeSource_;
    bool appInForeground_ = true;
    bool hostPencil_ = false;
    bool pointerMoveOwed_ = false;
    // Rows whose Mac refused the saved key: the re-dial passes them over until a session connects.
    std::set<std::string> pinRefusedRows_;
    std::vector<AppInfo> apps_;
    std::optional<HostSettingsState> hostSettings_;
    std::vector<std::uint32_t> windowOrder_;
    std::optional<double> lastActionAt_;
    std::optional<Viewport> lastViewport_;
    std::optional<bool> localCursorWanted_;
    PictureCache<std::uint32_t> thumbnails_{thumbnailLimit, pictureCacheBytes};
    PictureCache<std::string> icons_{iconLimit, pictureCacheBytes};
    std::unique_ptr<LiveState> live_;
};

template <typename Record>
void StreamClient::sendRecord(StreamMessageKind kind, const Record& record) {
    sendEncoded(kind, Wire::encode(record));
}

} // namespace tovi
