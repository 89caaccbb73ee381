/*
 * Turns a StreamClient's session and the screen's own state into what the stream screen shows, and
 * turns taps, drags and resizes back into records, viewports and window moves. Session changes are
 * compared with the last values seen and passed on as sessionChanged and screenChanged, which also
 * refresh the cards and the latched keys. Setters return early on an unchanged value, which stops
 * signals from circling. Delayed work runs on seams_.main and holds a weak reference to alive_, so
 * it does nothing once the model is gone.
 */
#include "screens/stream/StreamScreenModel.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <QTextBoundaryFinder>

#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/InputOverlayProxy.h"
#include "screens/stream/AwayCopy.h"
#include "screens/stream/DuoPosture.h"
#include "screens/stream/DrawerRules.h"
#include "screens/stream/ScreenPictures.h"
#include "screens/stream/StripRules.h"
#include "screens/stream/TextScale.h"
#include "screens/tour/StreamScreenTour.h"
#include "session/StreamClient.h"
#include "tovi/session/LaunchApp.h"
#include "tovi/session/SafeText.h"
#include "tovi/session/WindowCommand.h"
#include "video/VideoStream.h"

namespace tovi {
namespace {

using K = StreamMessageKind;

// Seconds a changed panel size, screen mode or text scale waits before the viewport goes out; a
// later change restarts the wait.
constexpr double debounce = 0.25;
constexpr std::size_t titleLimit = 128;
const char* const inputPausedNotice = "Mac 已暫停遠端鍵盤、滑鼠與手勢";

// Names and titles that come from the host pass through here before they are shown, cut by
// titleLimit.
QString plain(const std::string& text) { return QString::fromStdString(SafeText::label(text, titleLimit)); }

// The first two grapheme clusters.
QString initials(const QString& name) {
    // Cutting at grapheme boundaries keeps an emoji or a letter with combining marks whole. A name
    // of one cluster gives that one, and an empty name gives an empty string.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    for (int i = 0; i < 2; ++i) {
        const auto next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return name.left(end);
}

// Hex keeps the key free of slashes and of characters a URL would escape, so the id the provider
// receives matches the stored key: "com.a" becomes "icon/636f6d2e61".
QString iconKey(const std::string& bundleID) {
    return "icon/" + QString::fromLatin1(QByteArray::fromStdString(bundleID).toHex());
}
QString thumbKey(std::uint32_t id) { return "thumb/" + QString::number(id); }

std::vector<std::uint32_t> idsOf(const std::vector<WindowInfo>& windows) {
    std::vector<std::uint32_t> ids;
    for (const auto& window : windows) ids.push_back(window.id);
    return ids;
}

// An absent id counts as not listed.
bool listed(const std::vector<std::uint32_t>& ids, std::optional<std::uint32_t> id) {
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

// Accepts what QML may pass for "no window": undefined, null and non-numbers give nullopt, and so
// do values that do not fit 32 bits, such as -1 or 4294967296, which a bare cast would turn into
// another window's id.
std::optional<std::uint32_t> windowID(const QVariant& value) {
    bool ok = false;
    const auto id = value.toLongLong(&ok);
    if (!value.isValid() || value.isNull() || !ok || id < 0 || id > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<std::uint32_t>(id);
}

} // namespace

// The stream may be null. The proxy is built from seams_.main, not from the parameter, which has
// been moved from by then, so seams_ has to be declared before keyboard_.
StreamScreenModel::StreamScreenModel(StreamClient& client, Seams seams, VideoStream* stream, QObject* parent)
    : QObject(parent), client_(&client), seams_(std::move(seams)), stream_(stream),
      pictures_(std::make_shared<ScreenPictures>()), keyboard_(std::make_unique<InputOverlayProxy>(seams_.main)) {
    keyboard_->onOwnChange = [this](bool own) { setKeyboardShown(own); };
    // The last-seen values are filled before the signals are connected, so the first stateChanged
    // reacts to real differences and not to the state the session already had.
    wasConnected_ = client.connected();
    lastActive_ = client.active();
    lastWindowIDs_ = idsOf(client.windows());
    connect(&client, &StreamClient::stateChanged, this, &StreamScreenModel::sessionStateChanged);
    connect(&client, &StreamClient::picturesChanged, this, &StreamScreenModel::picturesChanged);
    // The cards follow every change of the session and the screen, the newest at most once an interval.
    cards_ = std::make_unique<WindowCards>();
    // cardsChanged limits the rate itself, so signals that come in pairs, as many here do, cost
    // one rebuild.
    for (const auto change : {&StreamScreenModel::sessionChanged, &StreamScreenModel::screenChanged})
        connect(this, change, this, &StreamScreenModel::cardsChanged);
    for (const auto change : {&StreamClient::stateChanged, &StreamClient::linkStatsChanged})
        connect(&client, change, this, &StreamScreenModel::readoutChanged);
    for (const auto change : {&StreamScreenModel::sessionChanged, &StreamScreenModel::screenChanged,
                              &StreamScreenModel::layoutChanged})
        connect(this, change, this, &StreamScreenModel::keysChanged);
    // Every path to keysChanged ends in syncOverlay, so the overlay and the trackpad get the
    // latched modifiers without the emitter having to tell them.
    connect(this, &StreamScreenModel::keysChanged, this, &StreamScreenModel::syncOverlay);
    tour_ = std::make_unique<StreamScreenTour>(*this, seams_.main, seams_.preferences);
    tourConnection();
    // The first picture of the screen lets the tour start.
    if (stream_) connect(stream_, &VideoStream::pictureReady, this, &StreamScreenModel::pictureShown);
    copyPictures();
    // Called directly and not through cardsChanged, so the cards are there as soon as the model is
    // constructed.
    refreshCards();
}

StreamScreenModel::~StreamScreenModel() {
    // Nothing waits on a screen that is gone.
    *alive_ = false;
    // The tour holds a reference to this model, so it goes while the other members still exist.
    tour_.reset();
    if (pendingViewport_) seams_.main->cancel(*pendingViewport_);
    if (linkLineCheck_) seams_.main->cancel(*linkLineCheck_);
    // An id of 0 marks a posted refresh, which has no timer to cancel; that task finds alive_
    // false and returns.
    if (cardsRefresh_ && *cardsRefresh_) seams_.main->cancel(*cardsRefresh_);
    if (picturesCopy_) seams_.main->cancel(*picturesCopy_);
}

// --- The session as shown.

bool StreamScreenModel::connected() const { return client_ && client_->connected(); }
QString StreamScreenModel::macName() const { return client_ ? plain(client_->shownMacName().toStdString()) : QString(); }
// Without a client this is true, so shownLinkLine does not show the paused notice for a session
// that is gone.
bool StreamScreenModel::hostAllowsRemoteInput() const { return !client_ || client_->hostAllowsRemoteInput(); }
QObject* StreamScreenModel::stream() const { return stream_; }

// showsSessionBar compares against these strings, so a renamed kind has to change there too.
QString StreamScreenModel::activeKind() const {
    if (!client_) return "none";
    const auto& active = client_->active();
    if (active.windowID()) return "window";
    return std::holds_alternative<StreamSource::Desktop>(active.value) ? "desktop" : "none";
}

QString StreamScreenModel::settingsLabel() const {
    if (settingsOpen_) return "關閉設定";
    const auto name = macName();
    return (name.isEmpty() ? QString("Mac") : name) + " 的設定";
}

QString StreamScreenModel::pictureURL(const QString& key) const {
    const auto version = pictures_->version(key);
    if (!version) return {};
    return "image://tovi/" + QString::number(version) + "/" + key;
}

QObject* StreamScreenModel::windowCardsObject() const { return cards_.get(); }

// The first change sets cardsRefresh_ and later ones return until the refresh has run. A change
// that comes t seconds after the last refresh waits cardsInterval - t; if that is zero or less,
// the refresh is posted at once.
void StreamScreenModel::cardsChanged() {
    if (cardsRefresh_) return;
    const double wait = lastCardsRefresh_ + cardsInterval - seams_.main->now().count();
    std::weak_ptr<bool> alive = alive_;
    auto refresh = [this, alive] {
        if (auto live = alive.lock(); !live || !*live) return;
        // Cleared before the rebuild, so a change that arrives during it can schedule the next
        // refresh.
        cardsRefresh_.reset();
        refreshCards();
    };
    // A marker while the posted refresh waits; only a timer can be cancelled.
    cardsRefresh_ = wait > 0 ? seams_.main->after(Seconds(wait), refresh) : Scheduler::TimerId{0};
    // Posted after the marker is set, so the marker cannot overwrite the reset that the refresh
    // makes.
    if (wait <= 0) seams_.main->post(refresh);
}

void StreamScreenModel::refreshCards() {
    lastCardsRefresh_ = seams_.main->now().count();
    ++cardsBuilt_;
    std::vector<WindowCards::Card> cards;
    if (client_) {
        const auto activeID = client_->active().windowID();
        const auto ordered = client_->orderedWindows();
        cards.reserve(ordered.size());
        for (const auto& window : ordered) {
            // Cleaned titles and initials are cached by window id and made again only when the
            // window differs. A new entry has a null title, which forces the first fill even if
            // the window equals a default one.
            auto& text = cardTexts_[window.id];
            if (!(text.window == window) || text.title.isNull()) {
                text.window = window;
                text.appName = plain(window.appName);
                text.title = plain(window.title);
                text.initials = initials(text.appName);
            }
            const bool active = activeID == window.id;
            cards.push_back({window.id, text.title, text.appName, text.initials, pictureURL(thumbKey(window.id)),
                             pictureURL(iconKey(window.bundleID)),
                             text.appName + " window: " + text.title + (active ? ", showing now" : ""), active,
                             windowMenu_ == window.id, lifted_ == window.id});
        }
        // Texts of windows no longer listed go once they outnumber the listed ones.
        if (cardTexts_.size() > 2 * ordered.size() + 64) {
            // With 10 windows listed the purge starts at 85 cached texts, since 2 * 10 + 64 = 84
            // is still allowed.
            std::unordered_set<std::uint32_t> listed;
            for (const auto& window : ordered) listed.insert(window.id);
            std::erase_if(cardTexts_, [&listed](const auto& entry) { return !listed.count(entry.first); });
        }
    }
    // Without a client the list is empty, and this update clears the cards.
    cards_->update(std::move(cards));
}

QVariantList StreamScreenModel::openApps() const {
    QVariantList rows;
    if (!client_) return rows;
    // The highlight follows the session's active source and is worked out from all windows, so the
    // search text does not affect it.
    const auto activeBundle = DrawerRules::activeBundleID(client_->windows(), client_->active());
    for (const auto& app : DrawerRules::openApps(client_->windows(), search_.toStdString()))
        rows.append(QVariantMap{{"bundleID", QString::fromStdString(app.bundleID)},
                                {"name", plain(app.name)},
                                {"initials", initials(plain(app.name))},
                                {"trailing", QString::fromStdString(DrawerRules::windowCount(app.windows.size()))},
                                {"highlighted", activeBundle == app.bundleID},
                                {"icon", pictureURL(iconKey(app.bundleID))}});
    return rows;
}

QVariantList StreamScreenModel::closedApps() const {
    QVariantList rows;
    if (!client_) return rows;
    for (const auto& app : DrawerRules::closedApps(client_->apps(), client_->windows(), search_.toStdString()))
        rows.append(QVariantMap{{"bundleID", QString::fromStdString(app.bundleID)},
                                {"name", plain(app.name)},
                                {"initials", initials(plain(app.name))},
                                {"icon", pictureURL(iconKey(app.bundleID))}});
    return rows;
}

void StreamScreenModel::picturesChanged() {
    // Pictures arrive one message at a time; they are copied at most once an interval.
    if (picturesCopy_) return;
    std::weak_ptr<bool> alive = alive_;
    picturesCopy_ = seams_.main->after(Seconds(cardsInterval), [this, alive] {
        if (auto live = alive.lock(); !live || !*live) return;
        // Cleared before copying, so pictures that arrive afterwards start a new wait.
        picturesCopy_.reset();
        copyPictures();
    });
}

// Brings the store in line with the client's caches for the windows and apps now listed. A picture
// the cache no longer has is removed, which makes its version 0 and its URL empty.
void StreamScreenModel::copyPictures() {
    if (!client_) return;
    bool changed = false;
    for (const auto& window : client_->windows()) {
        const auto key = thumbKey(window.id);
        if (auto picture = client_->thumbnail(window.id)) changed |= pictures_->put(key, *picture);
        else if (pictures_->contains(key)) {
            pictures_->remove(key);
            changed = true;
        }
    }
    auto icon = [this, &changed](const std::string& bundleID) {
        const auto key = iconKey(bundleID);
        if (auto picture = client_->icon(bundleID)) changed |= pictures_->put(key, *picture);
        else if (pictures_->contains(key)) {
            pictures_->remove(key);
            changed = true;
        }
    };
    // An app with several windows, or one that also stands in the app list, has its icon handled
    // once.
    std::unordered_set<std::string> bundles;
    for (const auto& window : client_->windows())
        if (bundles.insert(window.bundleID).second) icon(window.bundleID);
    for (const auto& app : client_->apps())
        if (bundles.insert(app.bundleID).second) icon(app.bundleID);
    // Emitted only for a real change, because sessionChanged sets off a rebuild of the cards.
    if (changed) emit sessionChanged();
}

// --- Reactions to the session.

void StreamScreenModel::sessionStateChanged() {
    // The signal does not say what changed, so each part below compares the session with the value
    // it saw last and acts on a difference.
    if (!client_) return;
    const bool nowConnected = client_->connected();
    if (nowConnected && !wasConnected_) {
        // Every new stream starts with its controls in view; the person puts the bar away.
        macBarExpanded_ = true;
        sendViewport(0);
    }
    wasConnected_ = nowConnected;

    // A new away route can change the frame rate worth asking for.
    const auto* session = client_->session() ? &*client_->session() : nullptr;
    // A session on any other kind of route, or no session, counts as no away route, so both
    // entering and leaving one send the viewport again.
    const auto* away = session ? std::get_if<RemoteRoute>(&session->route.value) : nullptr;
    const auto route = away ? std::optional(*away) : std::nullopt;
    if (route != lastRoute_) {
        lastRoute_ = route;
        if (nowConnected) sendViewport(0);
    }

    if (!(client_->active() == lastActive_)) {
        lastActive_ = client_->active();
        // Text half composed for the previous source must not end up in the new one.
        if (overlay_) overlay_->invalidateTextContext();
        if (!std::holds_alternative<StreamSource::None>(lastActive_.value)) setDrawerOpen(false);
        // No connection check is needed here, since sendViewportNow makes its own.
        sendViewport(0);
    }

    auto ids = idsOf(client_->windows());
    if (ids != lastWindowIDs_) {
        lastWindowIDs_ = std::move(ids);
        // A menu for a window that has closed would act on an id the host no longer lists.
        if (windowMenu_ && !listed(lastWindowIDs_, windowMenu_)) setWindowMenu(std::nullopt);
        if (lifted_ && !listed(lastWindowIDs_, lifted_)) {
            lifted_.reset();
            liftOffset_ = 0;
            // The moves of this drag are saved now, because the holdEnded that follows finds
            // nothing lifted and returns before its own save.
            client_->persistWindowOrder();
        }
        copyPictures();
    }
    // updateLinkLine stores the line it used, so an unchanged report neither restarts the line's
    // timing nor speaks again.
    if (linkReportLine() != lastReportLine_) updateLinkLine();
    tourConnection();
    emit sessionChanged();
    emit screenChanged();
}

QObject* StreamScreenModel::tourObject() const { return tour_.get(); }

bool StreamScreenModel::linkLineAllowed() const {
    return !settingsOpen_ && !drawerOpen_ && !overlayShown() && !(tour_ && tour_->running());
}

void StreamScreenModel::tourConnection() {
    if (!client_ || !tour_) return;
    // The time is passed as milliseconds since the epoch, or as nullopt while the client has no
    // valid one.
    const auto at = client_->connectedAt();
    const auto connectedAt = at.isValid() ? std::optional(double(at.toMSecsSinceEpoch())) : std::nullopt;
    tour_->connectionChanged(client_->connected(), connectedAt, client_->reconnectRecord().has_value());
}

void StreamScreenModel::pictureShown() {
    // The screen, the connection and the video size can become ready in any order, so shown()
    // calls this again for a picture that came before the screen.
    if (screenShown_ && connected() && !videoSize().isEmpty()) tour_->pictureShown();
}

void StreamScreenModel::shown() {
    // Set first, because pictureShown at the end of this method tests it.
    screenShown_ = true;
    sendViewport(0);
    updateLinkLine();
    if (linkPending_) openLinkOverlay();
    pictureShown();
}

// --- The viewport.

void StreamScreenModel::sendViewport(double delay) {
    // Each call replaces the one waiting, so a burst ends in one viewport: resizes at 0, 0.1 and
    // 0.2 s with a delay of 0.25 send once, at 0.45 s. An immediate call also drops the pending
    // one, as it carries the same latest values.
    if (pendingViewport_) seams_.main->cancel(*std::exchange(pendingViewport_, std::nullopt));
    if (delay <= 0) return sendViewportNow();
    std::weak_ptr<bool> alive = alive_;
    pendingViewport_ = seams_.main->after(Seconds(delay), [this, alive] {
        if (auto live = alive.lock(); !live || !*live) return;
        pendingViewport_.reset();
        sendViewportNow();
    });
}

void StreamScreenModel::sendViewportNow() {
    // Read when it goes out, so a burst sends its latest values.
    if (!client_ || !client_->connected() || !panelSize_ || !(panelSize_->width() > 0) || !(panelSize_->height() > 0))
        return;
    // Without a screenRate function the rate is taken as 60.
    const int rate = seams_.screenRate ? seams_.screenRate() : 60;
    Viewport viewport;
    viewport.width = panelSize_->width();
    viewport.height = panelSize_->height();
    viewport.scale = textScale_;
    viewport.localCursor = client_->localCursorWanted();
    // The floor comes first and the cap below second: a 24 Hz screen asks for 30, and a 120 Hz
    // screen asks for 120, or 60 on a limited route.
    viewport.fps = std::max(30, rate);
    // Slow routes get at most 60 pictures a second.
    if (client_->limitsFrameRate(client_->highRefreshOverVPN())) viewport.fps = std::min<std::int64_t>(*viewport.fps, 60);
    client_->sendViewport(viewport);
}

void StreamScreenModel::setPanelSize(double width, double height) {
    const QSizeF size(width, height);
    // A layout pass that reports the same size must not restart the wait, or repeated passes could
    // hold the viewport back.
    if (panelSize_ == size) return;
    panelSize_ = size;
    sendViewport(debounce);
}

// A window moved between screens can report several changes in a row; the delay folds them into
// one viewport.
void StreamScreenModel::screenModeChanged() { sendViewport(debounce); }

void StreamScreenModel::frameRateChoiceChanged() { sendViewport(0); }

// --- The link line.

std::optional<std::string> StreamScreenModel::linkReportLine() const {
    // Until the host's settings have arrived there is no report, and so no line.
    if (!client_ || !client_->hostSettings()) return std::nullopt;
    const auto& report = *client_->hostSettings();
    const auto name = client_->shownMacName().toStdString();
    // The line is Chinese: a Mac without a name is "Mac", as the settings panel names it.
    return AwayCopy::streamLine(report.link, report.away, name.empty() ? "Mac" : SafeText::label(name, titleLimit));
}

// Feeds the report and the permission to show it into linkLine_, speaks what that returns, and
// schedules its own next run while a cleared line lingers. The two stored values are what
// sessionStateChanged and screenStateChanged compare with to decide whether to call it.
void StreamScreenModel::updateLinkLine() {
    lastReportLine_ = linkReportLine();
    lastAllowed_ = linkLineAllowed();
    const double now = seams_.main->now().count();
    if (auto spoken = linkLine_.update(lastReportLine_, lastAllowed_, now)) {
        if (seams_.announce) seams_.announce(*spoken);
        emit announced(QString::fromStdString(*spoken));
    }
    // An earlier check was timed for the previous state, so it is dropped before a new one is set;
    // at most one is pending.
    if (linkLineCheck_) seams_.main->cancel(*std::exchange(linkLineCheck_, std::nullopt));
    if (linkLine_.clearedAt) {
        // The rest of the linger time, but at least 0.01 s, so a check that falls due slightly
        // early cannot run again with no delay.
        const double wait = std::max(0.01, *linkLine_.clearedAt + LinkLine::linger - now);
        std::weak_ptr<bool> alive = alive_;
        linkLineCheck_ = seams_.main->after(Seconds(wait), [this, alive] {
            if (auto live = alive.lock(); !live || !*live) return;
            linkLineCheck_.reset();
            updateLinkLine();
        });
    }
    emit screenChanged();
}

QString StreamScreenModel::shownLinkLine() const {
    // The paused notice outranks the link line and shows even while a panel keeps that line away.
    if (!hostAllowsRemoteInput()) return inputPausedNotice;
    if (linkLine_.visible && linkLine_.text) return QString::fromStdString(*linkLine_.text);
    return {};
}

// --- The screen's own state.

bool StreamScreenModel::showsSessionBar() const {
    // The tour points at the bar's controls, so the bar shows while it runs.
    if (drawerOpen_ || settingsOpen_ || overlayShown() || (tour_ && tour_->running())) return true;
    // Only the desktop's bar can be put away; with a window or no source it stays in view.
    const auto kind = activeKind();
    if (kind == "none") return true;
    return kind == "desktop" ? macBarExpanded_ : true;
}

// The common end of changes to panels, menus and the keyboard. The link line is updated only when
// its permission flips, and the keyboard's takers are worked out before the views hear of the
// change.
void StreamScreenModel::screenStateChanged() {
    if (linkLineAllowed() != lastAllowed_) updateLinkLine();
    updateKeyboardTakers();
    emit screenChanged();
}

void StreamScreenModel::actionNoted() {
    if (client_) client_->noteAction();
}

void StreamScreenModel::setSearch(const QString& text) {
    // The app lists are filtered by this text when they are read, so a new text needs
    // sessionChanged to have them read again.
    if (text == search_) return;
    search_ = text;
    emit sessionChanged();
    emit screenChanged();
}

void StreamScreenModel::setDrawerOpen(bool open) {
    if (open == drawerOpen_) return;
    drawerOpen_ = open;
    if (open) search_.clear(); // each opening starts with an empty search
    actionNoted();
    screenStateChanged();
    // The app lists also depend on the search text cleared above, so they are read again as well.
    emit sessionChanged();
}

void StreamScreenModel::setScaleOpen(bool open) {
    if (open == scaleOpen_) return;
    scaleOpen_ = open;
    actionNoted();
    // Settings and the text-size control are not open together. Closing settings leaves scaleOpen_
    // alone and gives the keyboard back if settings had put it away.
    if (open && settingsOpen_) setSettings(false, true);
    screenStateChanged();
}

// Reached from the proxy's onOwnChange, and directly while no overlay is attached. Nothing is sent
// back to the proxy here, so its report does not return to it.
void StreamScreenModel::setKeyboardShown(bool shownNow) {
    if (shownNow == keyboardShown_) return;
    keyboardShown_ = shownNow;
    actionNoted();
    screenStateChanged();
}

void StreamScreenModel::setMacBarExpanded(bool expanded) {
    if (expanded == macBarExpanded_) return;
    macBarExpanded_ = expanded;
    screenStateChanged();
}

QVariant StreamScreenModel::textScaleValue() const { return textScale_ ? QVariant(*textScale_) : QVariant(); }
void StreamScreenModel::setTextScaleValue(const QVariant& value) {
    bool ok = false;
    const double scale = value.toDouble(&ok);
    // Null, undefined, text that is not a number, NaN and infinity all clear the scale, so none of
    // them reaches the viewport.
    setTextScale(value.isValid() && !value.isNull() && ok && std::isfinite(scale) ? std::optional(scale) : std::nullopt);
}
void StreamScreenModel::setTextScale(std::optional<double> scale) {
    if (scale == textScale_) return;
    textScale_ = scale;
    actionNoted();
    // Dragging changes the scale many times; the delay sends the value it settles on.
    sendViewport(debounce);
    screenStateChanged();
}

QVariant StreamScreenModel::windowMenuValue() const {
    return windowMenu_ ? QVariant(static_cast<qlonglong>(*windowMenu_)) : QVariant();
}
void StreamScreenModel::setWindowMenuValue(const QVariant& value) { setWindowMenu(windowID(value)); }
void StreamScreenModel::setWindowMenu(std::optional<std::uint32_t> id) {
    if (id == windowMenu_) return;
    windowMenu_ = id;
    // Opening a menu closes settings, while closing a menu leaves them as they are.
    if (id && settingsOpen_) setSettings(false, true);
    screenStateChanged();
    emit sessionChanged();
}

QVariant StreamScreenModel::liftedWindow() const {
    return lifted_ ? QVariant(static_cast<qlonglong>(*lifted_)) : QVariant();
}

// --- The window strip.

void StreamScreenModel::sendSource(const StreamSource& source) {
    if (!client_) return;
    // Shared by taps, the desktop button and the drawer, so each choice of a source is noted the
    // same way before it is sent. The screen changes only when the session reports the new active
    // source.
    client_->noteAction();
    client_->noteChoice();
    client_->sendRecord(K::selectSource, source);
}

void StreamScreenModel::tapWindow(quint32 id) {
    // Without this return, a tap meant to dismiss the menu would also switch the stream to the
    // window under it.
    if (windowMenu_) return setWindowMenu(std::nullopt); // a tap while a menu is open only closes it
    selectWindow(id);
}

void StreamScreenModel::selectWindow(quint32 id) { sendSource(StreamSource::window(id)); }

void StreamScreenModel::openMenu(quint32 id) { setWindowMenu(id); }

// One step of dragging a held card along the strip. Nothing happens until the finger has gone
// beyond liftTravel on either axis; then the card is lifted, its menu closes, and its index at
// that moment becomes the base for the rest of the drag.
void StreamScreenModel::holdMoved(quint32 id, int index, int count, double slot, double dx, double dy) {
    if (!client_) return;
    if (!lifted_) {
        if (std::abs(dx) <= StripRules::liftTravel && std::abs(dy) <= StripRules::liftTravel) return;
        setWindowMenu(std::nullopt);
        lifted_ = id;
        liftStartIndex_ = index;
    }
    // Only one card is lifted at a time, so a second hold on another card is ignored.
    if (lifted_ != id) return;
    // The target is worked out from the starting index and the whole travel, not from the card's
    // present place, so moves already made are not counted twice.
    const int target = StripRules::liftTarget(liftStartIndex_, count, slot, dx);
    const auto ordered = client_->orderedWindows();
    const auto found = std::find_if(ordered.begin(), ordered.end(), [id](const auto& w) { return w.id == id; });
    // Many steps stay within one slot; comparing with the present position avoids asking for a
    // move that has already been made.
    if (found != ordered.end() && found - ordered.begin() != target) client_->moveWindow(id, target);
    // The reordered strip has already shifted the card, so the offset depends on the target as
    // well as on the travel.
    liftOffset_ = StripRules::liftOffset(liftStartIndex_, target, slot, dx);
    emit screenChanged();
    emit sessionChanged();
}

void StreamScreenModel::holdEnded(quint32 id) {
    // A hold that never became a lift ends here, with no order to save.
    if (lifted_ != id) return;
    lifted_.reset();
    liftOffset_ = 0;
    if (client_) client_->persistWindowOrder();
    emit screenChanged();
    emit sessionChanged();
}

// A move made without dragging, for example index 2 with delta -1 to reach 1. There is no later
// end event, so the order is saved at once.
void StreamScreenModel::moveWindowBy(quint32 id, int index, int delta) {
    if (!client_) return;
    client_->moveWindow(id, index + delta);
    client_->persistWindowOrder();
}

// Clearing lifted_ also makes a late holdEnded return early, before it could save.
void StreamScreenModel::stripGone() {
    // The moves made so far stay in the session's order but are not saved.
    lifted_.reset();
    liftOffset_ = 0;
    emit screenChanged();
}

// An unknown action returns before anything is sent and leaves the menu open; a known one closes
// the menu, even without a client.
void StreamScreenModel::windowCommand(quint32 id, const QString& action) {
    WindowCommand command;
    command.id = id;
    if (action == "close") command.action = WindowCommand::Action::close;
    else if (action == "minimize") command.action = WindowCommand::Action::minimize;
    else if (action == "fullScreen") command.action = WindowCommand::Action::fullScreen;
    else return;
    if (client_) {
        client_->noteAction();
        client_->sendRecord(K::windowCommand, command);
    }
    setWindowMenu(std::nullopt);
}

// --- The bar.

void StreamScreenModel::toggleDrawer() {
    // The keyboard is not given back, as the drawer is about to open in place of the settings.
    setSettings(false, false);
    setDrawerOpen(!drawerOpen_);
}

void StreamScreenModel::toggleKeyboard() {
    // With a restore, the keyboard put away by settings would come back here and the toggle would
    // hide it again.
    setSettings(false, false);
    if (overlay_) keyboard_->toggleKeyboard();
    else setKeyboardShown(!keyboardShown_);
}

void StreamScreenModel::selectDesktop() { sendSource(StreamSource::desktop()); }

// Opening closes the other panels and puts the keyboard away, remembering whether it was up.
// Closing brings it back only if the caller asks for that and it was up before.
void StreamScreenModel::setSettings(bool open, bool restoreKeyboard) {
    if (open == settingsOpen_) return;
    if (open) {
        // The fields are set directly and not through their setters, so the calls at the end
        // announce all of it together.
        drawerOpen_ = false;
        windowMenu_.reset();
        scaleOpen_ = false;
        // Read before askKeyboard, which can make keyboardShown_ false.
        keyboardBeforeSettings_ = keyboardShown_;
        askKeyboard(false);
        settingsOpen_ = true;
    } else {
        settingsOpen_ = false;
        if (restoreKeyboard && keyboardBeforeSettings_) askKeyboard(true);
        keyboardBeforeSettings_ = false;
    }
    actionNoted();
    screenStateChanged();
    emit sessionChanged();
}

void StreamScreenModel::menusOpened() {
    // Settings may already have put the keyboard away; that memory passes to the menus here,
    // before it is cleared below, so menusClosed can bring the keyboard back.
    keyboardAfterMenus_ = settingsOpen_ && keyboardBeforeSettings_;
    if (settingsOpen_) {
        settingsOpen_ = false;
        keyboardBeforeSettings_ = false;
    }
    windowMenu_.reset();
    drawerOpen_ = false;
    menusOpen_ = true;
    screenStateChanged();
    emit sessionChanged();
}

void StreamScreenModel::menusClosed() {
    const bool restore = std::exchange(keyboardAfterMenus_, false);
    menusOpen_ = false;
    // The menus leave the set of takers before the keyboard is asked for, so they no longer hold
    // it back.
    screenStateChanged();
    // Asked of the keyboard's holder, as every other return of the keyboard is.
    if (restore) askKeyboard(true);
}

void StreamScreenModel::setMacMenus(QObject* menus) {
    if (menus == macMenus_) return;
    macMenus_ = menus;
    emit sessionChanged();
}

// --- The drawer.

void StreamScreenModel::showApp(const QString& bundleID) {
    if (!client_) return;
    // The empty search finds the app among all open ones, whatever is typed in the drawer.
    for (const auto& app : DrawerRules::openApps(client_->windows(), {})) {
        if (app.bundleID != bundleID.toStdString()) continue;
        const auto target = DrawerRules::target(app, client_->active());
        // With no window to go to, nothing is sent and the drawer stays open.
        if (!target) return;
        sendSource(StreamSource::window(*target));
        setDrawerOpen(false);
        return;
    }
}

void StreamScreenModel::launchApp(const QString& bundleID) {
    // The drawer is left open; sessionStateChanged closes it once the session turns to another
    // source.
    if (!client_) return;
    client_->noteAction();
    client_->noteChoice();
    client_->sendRecord(K::launchApp, LaunchApp{bundleID.toStdString()});
}

// --- Layout and rules for the views.

void StreamScreenModel::layout(double width, double height) {
    // Works out the whole layout from the window size and announces it only when some part differs
    // from the last pass, so a resize that keeps every metric emits nothing.
    const auto kind = StreamLayout::kind(width, height);
    // After this pass's state is in place, the tour follows the layout.
    struct TourFollows {
        StreamScreenModel& model;
        TourLayout layout;
        // The destructor runs on the early return too, so the tour hears of the layout on each
        // pass.
        ~TourFollows() { model.tour_->layoutChanged(layout); }
    } follows{*this, StreamLayout::tourLayout(kind, width, height, false)};
    const auto bar = StreamLayout::bar(kind);
    const bool fit = StreamLayout::menusFit(bar, width);
    // This desktop is never a phone and reports no hinge: the tall kinds get the halves, and the
    // fold is always inferred.
    const auto portrait = StreamLayout::portrait(kind, false);
    const auto fold = DuoEnvironment{}.read(0, 0).info({width, height});
    const auto halves = PortraitHalves::compute(width, height, portrait, fold, paneAspect());
    if (kind == kind_ && bar == bar_ && fit == menusFit_ && portrait == portrait_ && halves == halves_) return;
    kind_ = kind;
    bar_ = bar;
    menusFit_ = fit;
    portrait_ = portrait;
    halves_ = halves;
    width_ = width;
    height_ = height;
    // The client is told before layoutChanged goes out, so views that react to the signal find it
    // up to date.
    if (client_) client_->setPortraitShown(portraitLayout());
    emit layoutChanged();
}

QString StreamScreenModel::layoutKind() const {
    switch (kind_) {
    case StreamLayoutKind::landscape: return "landscape";
    case StreamLayoutKind::portrait: return "portrait";
    case StreamLayoutKind::narrowPortrait: return "narrowPortrait";
    case StreamLayoutKind::compactLandscape: return "compactLandscape";
    }
    return {};
}

// QML reads the metrics by these names, so renaming a key breaks the views without a compile
// error.
QVariantMap StreamScreenModel::bar() const {
    return {{"height", bar_.height},           {"padding", bar_.padding},         {"gap", bar_.gap},
            {"buttonWidth", bar_.buttonWidth}, {"buttonHeight", bar_.buttonHeight}, {"buttonSpacing", bar_.buttonSpacing},
            {"thumbWidth", bar_.thumbWidth},   {"thumbHeight", bar_.thumbHeight}, {"thumbRadius", bar_.thumbRadius},
            {"thumbSpacing", bar_.thumbSpacing}, {"thumbPad", bar_.thumbPad},     {"thumbFade", bar_.thumbFade},
            {"settingsWidth", bar_.settingsWidth}};
}

QString StreamScreenModel::scaleLabel(double factor) { return QString::fromStdString(TextScale::label(factor)); }
double StreamScreenModel::scaleDragged(double startValue, double startX, double x, double pointsPerStep) {
    return TextScale::dragged(startValue, startX, x, pointsPerStep);
}
double StreamScreenModel::scalePointsPerStep(double buttonHeight) { return TextScale::pointsPerStep(buttonHeight); }

bool StreamScreenModel::stripNeedsOwnRow(double stripWidth, double cardWidth, double spacing, double fade) {
    // A strip that shows exactly fewestWholeCards still shares the row; one card fewer moves it to
    // its own.
    return StripRules::wholeCards(stripWidth, cardWidth, spacing, fade) < StripRules::fewestWholeCards;
}
// Goes through setTextScale, so quick steps share one delayed viewport, and a step that leaves the
// value unchanged does nothing.
void StreamScreenModel::scaleStep(bool up) {
    setTextScale(up ? TextScale::increment(textScale_) : TextScale::decrement(textScale_));
}

QVariantMap StreamScreenModel::lightsMenu(double width, double height, double x, double y, double w, double h,
                                          bool alwaysBelow) {
    // StripRules decides the place; a map lets QML read the result by name.
    const auto place = StripRules::lightsMenu(QSizeF(width, height), QRectF(x, y, w, h), alwaysBelow);
    return {{"centerX", place.centerX}, {"top", place.top}, {"below", place.below}};
}

} // namespace tovi
