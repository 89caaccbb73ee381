#pragma once

// The stream screen's own state and the commands it sends, for the QML views over it. It
// observes the window's StreamClient and owns no connection. Its waits (the 0.25 s viewport
// debounce, the link line's 2 s linger) run on the injected main Scheduler and are cancelled when
// the model goes away, so no late step touches a destroyed screen. Main thread only.

#include <QObject>
#include <QQuickItem>
#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "input/InputSink.h"
#include "input/KeyModifiers.h"
#include "screens/stream/LinkLine.h"
#include "screens/stream/PortraitHalves.h"
#include "screens/stream/StreamLayout.h"
#include "screens/stream/WindowCards.h"
#include "session/SessionRecords.h"
#include "tovi/core/Scheduler.h"
#include "tovi/session/StreamSource.h"

namespace tovi {

class InputOverlay;
class InputOverlayProxy;
class TrackpadSurface;
class StreamClient;
class StreamScreenTour;
class PreferenceStore;
class ScreenPictures;
class ToviShortcutStore;
class VideoStream;

class StreamScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program with its session object")
    // The session, as the views show it.
    Q_PROPERTY(bool connected READ connected NOTIFY sessionChanged)
    Q_PROPERTY(QString macName READ macName NOTIFY sessionChanged)
    Q_PROPERTY(QString activeKind READ activeKind NOTIFY sessionChanged)
    Q_PROPERTY(bool hostAllowsRemoteInput READ hostAllowsRemoteInput NOTIFY sessionChanged)
    // The strip's cards (`WindowCards`), changed in place.
    Q_PROPERTY(QObject* windowCards READ windowCardsObject CONSTANT)
    Q_PROPERTY(QVariantList openApps READ openApps NOTIFY sessionChanged)
    Q_PROPERTY(QVariantList closedApps READ closedApps NOTIFY sessionChanged)
    Q_PROPERTY(QString settingsLabel READ settingsLabel NOTIFY sessionChanged)
    Q_PROPERTY(QObject* stream READ stream CONSTANT)
    // The picture's canvas: zoom and 1:1 belong to the session; the source key resets the pan.
    Q_PROPERTY(double canvasZoom READ canvasZoom WRITE setCanvasZoom NOTIFY sessionChanged)
    Q_PROPERTY(bool actualPixels READ actualPixels NOTIFY sessionChanged)
    Q_PROPERTY(QSizeF videoSize READ videoSize NOTIFY sessionChanged)
    Q_PROPERTY(QString sourceKey READ sourceKey NOTIFY sessionChanged)
    // The statistics line over the picture, while the session is asked to show it.
    Q_PROPERTY(bool showsConnectionStats READ showsConnectionStats NOTIFY readoutChanged)
    Q_PROPERTY(QString connectionReadout READ connectionReadout NOTIFY readoutChanged)
    // The session's Mac menus (a MacMenuModel), or null.
    Q_PROPERTY(QObject* macMenus READ macMenus NOTIFY sessionChanged)
    // The screen's own state.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY screenChanged)
    Q_PROPERTY(bool drawerOpen READ drawerOpen WRITE setDrawerOpen NOTIFY screenChanged)
    Q_PROPERTY(bool settingsOpen READ settingsOpen NOTIFY screenChanged)
    Q_PROPERTY(bool scaleOpen READ scaleOpen WRITE setScaleOpen NOTIFY screenChanged)
    Q_PROPERTY(bool keyboardShown READ keyboardShown WRITE setKeyboardShown NOTIFY screenChanged)
    Q_PROPERTY(bool macBarExpanded READ macBarExpanded WRITE setMacBarExpanded NOTIFY screenChanged)
    Q_PROPERTY(QVariant textScale READ textScaleValue WRITE setTextScaleValue NOTIFY screenChanged)
    Q_PROPERTY(QVariant windowMenu READ windowMenuValue WRITE setWindowMenuValue NOTIFY screenChanged)
    Q_PROPERTY(QVariant liftedWindow READ liftedWindow NOTIFY screenChanged)
    Q_PROPERTY(double liftOffset READ liftOffset NOTIFY screenChanged)
    Q_PROPERTY(bool showsSessionBar READ showsSessionBar NOTIFY screenChanged)
    Q_PROPERTY(QString shownLinkLine READ shownLinkLine NOTIFY screenChanged)
    Q_PROPERTY(bool menusOpen READ menusOpen NOTIFY screenChanged)
    // The pairing overlay covers the screen: asked for, or a pairing link waits for confirmation.
    Q_PROPERTY(bool overlayShown READ overlayShown NOTIFY screenChanged)
    // The layout of the last pass.
    Q_PROPERTY(QString layoutKind READ layoutKind NOTIFY layoutChanged)
    Q_PROPERTY(QVariantMap bar READ bar NOTIFY layoutChanged)
    Q_PROPERTY(bool menusFit READ menusFit NOTIFY layoutChanged)
    // The portrait kinds: their metric set and the halves' picture height and controls top.
    Q_PROPERTY(bool portraitLayout READ portraitLayout NOTIFY layoutChanged)
    Q_PROPERTY(QVariantMap portrait READ portrait NOTIFY layoutChanged)
    Q_PROPERTY(QVariantMap halves READ halves NOTIFY layoutChanged)
    // The key row: modifiers latched for the next key, and its caps row by row.
    Q_PROPERTY(int latched READ latched WRITE setLatched NOTIFY keysChanged)
    Q_PROPERTY(QVariantList keyRows READ keyRows NOTIFY keysChanged)
    // The shortcut bar (StreamScreenShortcuts.cpp): its store, whether it shows, the session's switch.
    Q_PROPERTY(QObject* shortcuts READ shortcuts CONSTANT)
    // The window's screenshots and live annotation (MarkupModel), or null.
    Q_PROPERTY(QObject* markup READ markup CONSTANT)
    Q_PROPERTY(bool shortcutBarShown READ shortcutBarShown NOTIFY keysChanged)
    Q_PROPERTY(bool showsShortcutBar READ showsShortcutBar WRITE setShowsShortcutBar NOTIFY keysChanged)
    // The onboarding tour (StreamScreenTour).
    Q_PROPERTY(QObject* tour READ tourObject CONSTANT)

public:
    struct Seams {
        std::shared_ptr<Scheduler> main;
        // The highest refresh rate of the screen showing the window (at least 30; 60 unknown).
        std::function<int()> screenRate;
        // A spoken announcement, besides the `announced` signal the views post.
        std::function<void(const std::string&)> announce;
        // The shortcut bar's store; the program's own when none is given.
        ToviShortcutStore* shortcuts = nullptr;
        // The program's settings, where the tour keeps what was seen; none: kept in memory.
        std::shared_ptr<PreferenceStore> preferences;
    };
    StreamScreenModel(StreamClient& client, Seams seams, VideoStream* stream = nullptr, QObject* parent = nullptr);
    ~StreamScreenModel() override;

    bool connected() const;
    QString macName() const;
    QString activeKind() const;
    bool hostAllowsRemoteInput() const;
    QObject* windowCardsObject() const;
    const WindowCards& windowCards() const { return *cards_; }
    QVariantList openApps() const;
    QVariantList closedApps() const;
    QString settingsLabel() const;
    QObject* stream() const;
    double canvasZoom() const;
    void setCanvasZoom(double zoom);
    bool actualPixels() const;
    QSizeF videoSize() const;
    QString sourceKey() const;
    bool showsConnectionStats() const;
    QString connectionReadout() const;
    QObject* macMenus() const { return macMenus_; }
    void setMacMenus(QObject* menus);
    QObject* markup() const { return markup_; }
    // Given once, before any view reads it.
    void setMarkup(QObject* markup) { markup_ = markup; }
    bool menusOpen() const { return menusOpen_; }
    QString search() const { return search_; }
    void setSearch(const QString& text);
    bool drawerOpen() const { return drawerOpen_; }
    void setDrawerOpen(bool open);
    bool settingsOpen() const { return settingsOpen_; }
    bool scaleOpen() const { return scaleOpen_; }
    void setScaleOpen(bool open);
    bool keyboardShown() const { return keyboardShown_; }
    void setKeyboardShown(bool shown);
    bool macBarExpanded() const { return macBarExpanded_; }
    void setMacBarExpanded(bool expanded);
    std::optional<double> textScale() const { return textScale_; }
    QVariant textScaleValue() const;
    void setTextScaleValue(const QVariant& value);
    void setTextScale(std::optional<double> scale);
    std::optional<std::uint32_t> windowMenu() const { return windowMenu_; }
    QVariant windowMenuValue() const;
    void setWindowMenuValue(const QVariant& value);
    void setWindowMenu(std::optional<std::uint32_t> id);
    QVariant liftedWindow() const;
    double liftOffset() const { return liftOffset_; }
    bool showsSessionBar() const;
    QString shownLinkLine() const;
    const LinkLine& linkLine() const { return linkLine_; }
    QString layoutKind() const;
    QVariantMap bar() const;
    bool menusFit() const { return menusFit_; }
    bool portraitLayout() const { return !StreamLayout::isLandscape(kind_); }
    QVariantMap portrait() const;
    QVariantMap halves() const;
    int latched() const { return static_cast<int>(latched_.rawValue); }
    KeyModifiers latchedModifiers() const { return latched_; }
    QVariantList keyRows() const;
    void setLatched(int modifiers);
    QObject* shortcuts() const;
    bool shortcutBarShown() const;
    bool showsShortcutBar() const;
    void setShowsShortcutBar(bool on);
    StreamScreenTour& tour() const { return *tour_; }
    QObject* tourObject() const;
    // Width-to-height ratio of the picture pane in the portrait halves.
    double paneAspect() const;

    // --- The picture (StreamScreenInput.cpp).
    // The input overlay over the picture: its events go to the session's paced senders, its
    // keyboard focus follows the screen's keyboard proxy. A later overlay replaces the earlier.
    Q_INVOKABLE void attachOverlay(QQuickItem* overlay);
    // The portrait trackpad: relative moves from the session's pointer feed, clicks, scrolls and
    // gestures through the same paced senders; it drives the session's own pointer while shown.
    Q_INVOKABLE void attachTrackpad(QQuickItem* trackpad);
    // The display view: the session draws its pointer sprite and cursor picture there.
    Q_INVOKABLE void attachDisplay(QQuickItem* view);
    // The canvas's zoom button: back to 1×.
    Q_INVOKABLE void resetZoom();
    InputOverlay* overlay() const;
    InputOverlayProxy& keyboardProxy() { return *keyboard_; }

    // --- From the views.
    // The screen is on show: the first viewport goes out.
    Q_INVOKABLE void shown();
    // A layout pass with the screen's size.
    Q_INVOKABLE void layout(double width, double height);
    Q_INVOKABLE void setPanelSize(double width, double height);
    // The screen's mode (its refresh rate) changed: the viewport follows after the debounce.
    Q_INVOKABLE void screenModeChanged();
    // The stored choice of the full frame rate over a VPN changed: the viewport follows at once.
    void frameRateChoiceChanged();
    // The window strip.
    Q_INVOKABLE void tapWindow(quint32 id);
    Q_INVOKABLE void selectWindow(quint32 id);
    Q_INVOKABLE void openMenu(quint32 id);
    Q_INVOKABLE void holdMoved(quint32 id, int index, int count, double slot, double dx, double dy);
    Q_INVOKABLE void holdEnded(quint32 id);
    Q_INVOKABLE void moveWindowBy(quint32 id, int index, int delta);
    Q_INVOKABLE void stripGone();
    // A light of a window's menu: "close", "minimize" or "fullScreen".
    Q_INVOKABLE void windowCommand(quint32 id, const QString& action);
    // The bar.
    Q_INVOKABLE void toggleDrawer();
    Q_INVOKABLE void toggleKeyboard();
    Q_INVOKABLE void selectDesktop();
    Q_INVOKABLE void setSettings(bool open, bool restoreKeyboard);
    // --- The pairing overlay (StreamScreenOverlay.cpp). While it is shown the layout takes no
    // input, the session bar stays, the link line hides and the keyboard's takers hold `pairing`;
    // the picture takes the keyboard back when it goes.
    // Asked for (the app menu, the settings panel): everything else is put away first.
    Q_INVOKABLE void openPairingOverlay();
    // The overlay closed itself (success, cancel), or the screen left.
    Q_INVOKABLE void closePairingOverlay();
    // The window holds a pairing link waiting for confirmation (or no longer): while the screen is
    // shown one that arrives opens the overlay at once; one already waiting opens it when shown.
    void setLinkPending(bool pending);
    bool overlayShown() const { return pairingOverlay_ || linkPending_; }
    // The screen is on show in its window.
    bool screenShown() const { return screenShown_; }
    // The window's pairing resets (its own problems included); the session's flows without them.
    void setPairingResets(std::function<void()> cancel, std::function<void()> idle);
    // The screen left the window: nothing of it stays open.
    Q_INVOKABLE void gone();
    // The Mac menus opened from the menu button: the settings panel, a lights menu and the
    // drawer close; the keyboard the panel had put away comes back when the menus close.
    Q_INVOKABLE void menusOpened();
    Q_INVOKABLE void menusClosed();
    // The key row: a tap on the key of that index in the row's full list.
    Q_INVOKABLE void tapKey(int index);
    // A shortcut of the bar: its key with its own and the latched modifiers, then the latch clears.
    Q_INVOKABLE void pressShortcut(int usage, qulonglong modifiers);
    // The drawer.
    Q_INVOKABLE void showApp(const QString& bundleID);
    Q_INVOKABLE void launchApp(const QString& bundleID);
    // Rules the views draw with.
    Q_INVOKABLE static QString scaleLabel(double factor);
    Q_INVOKABLE static double scaleDragged(double startValue, double startX, double x, double pointsPerStep);
    Q_INVOKABLE static double scalePointsPerStep(double buttonHeight);
    // Whether a window strip this wide, in the bar of a tall window, shows too few whole cards and
    // takes a row of its own instead.
    Q_INVOKABLE static bool stripNeedsOwnRow(double stripWidth, double cardWidth, double spacing, double fade);
    Q_INVOKABLE void scaleStep(bool up);
    Q_INVOKABLE static QVariantMap lightsMenu(double width, double height, double x, double y, double w, double h,
                                              bool alwaysBelow);

    // Test and program access.
    std::optional<QSizeF> panelSize() const { return panelSize_; }
    std::shared_ptr<ScreenPictures> pictures() const { return pictures_; }
    // How many times the strip's cards were made from the session: at most once per interval.
    std::uint64_t cardsBuilt() const { return cardsBuilt_; }
    // Changes closer together than this are shown as one (the newest).
    static constexpr double cardsInterval = 0.04;

signals:
    // A line for assistive technology (the link line's), posted by the view that shows it.
    void announced(const QString& text);
    void sessionChanged();
    void screenChanged();
    void layoutChanged();
    void keysChanged();
    void readoutChanged();

private:
    friend class StreamScreenTour;
    void sessionStateChanged();
    // The tour's view of the connection and of the first picture.
    void tourConnection();
    void pictureShown();
    void sendViewport(double delay);
    void sendViewportNow();
    void updateLinkLine();
    std::optional<std::string> linkReportLine() const;
    bool linkLineAllowed() const;
    void putAwayForOverlay();
    void openLinkOverlay();
    void sendSource(const StreamSource& source);
    void actionNoted();
    void screenStateChanged();
    void picturesChanged();
    void copyPictures();
    QString pictureURL(const QString& key) const;
    // The cards follow the session: `cardsChanged` asks, `refreshCards` builds, at most once an interval.
    void cardsChanged();
    void refreshCards();

    // Keyboard bookkeeping through the proxy (the flag alone while no overlay is attached).
    void askKeyboard(bool shown);
    void updateKeyboardTakers();
    void syncOverlay();
    // The gesture sender the picture and the trackpad share; `send` is the caller's.
    InputSink sessionSink() const;
    std::function<void()> modifiersConsumed();

    QPointer<StreamClient> client_;
    Seams seams_;
    QPointer<VideoStream> stream_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<ScreenPictures> pictures_;
    std::unique_ptr<WindowCards> cards_;
    // The shown texts of each listed window, made again only when the window changes.
    struct CardText {
        WindowInfo window;
        QString title, appName, initials;
    };
    std::unordered_map<std::uint32_t, CardText> cardTexts_;
    std::uint64_t cardsBuilt_ = 0;
    std::optional<Scheduler::TimerId> cardsRefresh_;
    std::optional<Scheduler::TimerId> picturesCopy_;
    double lastCardsRefresh_ = -1;

    QString search_;
    bool drawerOpen_ = false;
    bool settingsOpen_ = false;
    bool pairingOverlay_ = false;
    std::function<void()> cancelPairing_, pairingIdle_;
    bool linkPending_ = false;
    bool screenShown_ = false;
    bool keyboardBeforeSettings_ = false;
    bool keyboardAfterMenus_ = false;
    bool menusOpen_ = false;
    QPointer<QObject> macMenus_;
    QPointer<QObject> markup_;
    bool scaleOpen_ = false;
    bool keyboardShown_ = false;
    bool macBarExpanded_ = true;
    std::optional<double> textScale_;
    std::optional<std::uint32_t> windowMenu_;
    std::optional<std::uint32_t> lifted_;
    double liftOffset_ = 0;
    int liftStartIndex_ = 0;
    std::optional<QSizeF> panelSize_;
    LinkLine linkLine_;
    std::optional<std::string> lastReportLine_;
    bool lastAllowed_ = true;
    std::optional<Scheduler::TimerId> pendingViewport_;
    std::optional<Scheduler::TimerId> linkLineCheck_;
    StreamLayoutKind kind_ = StreamLayoutKind::landscape;
    BarMetrics bar_ = StreamLayout::bar(StreamLayoutKind::landscape);
    bool menusFit_ = true;
    PortraitMetrics portrait_ = StreamLayout::portrait(StreamLayoutKind::portrait, false);
    PortraitHalves halves_;
    double width_ = 0, height_ = 0;
    KeyModifiers latched_;
    // What the last session change looked like, to react to changes only.
    bool wasConnected_ = false;
    StreamSource lastActive_ = StreamSource::none();
    std::optional<RemoteRoute> lastRoute_;
    std::vector<std::uint32_t> lastWindowIDs_;
    std::unique_ptr<InputOverlayProxy> keyboard_;
    QPointer<InputOverlay> overlay_;
    QPointer<TrackpadSurface> trackpad_;
    int keyboardTakers_ = -1; // the set last told to the proxy, as bits
    std::optional<double> lastConnectedAt_;
    std::unique_ptr<StreamScreenTour> tour_;
};

} // namespace tovi
