// The settings panel's list controls, display menu and sheets, power menu, colour modes and
// sound, over the session object and its services.
#include "screens/settings/HostSettingsModel.h"

#include <QSettings>

#include "ToviWords.h"
#include "screens/stream/ScreenPictures.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/settings/HostSettingsCopy.h"
#include "session/SessionServices.h"
#include "session/StreamClient.h"
#include "tovi/core/Wire.h"
#include "tovi/session/SafeText.h"
#include "tovi/settings/ToviHostAction.h"

namespace tovi {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
// A text from the Mac: cleaned, never longer than a few lines, shown as plain text.
QString fromMac(const std::string& text, std::size_t limit = 512) { return q(SafeText::label(text, limit)); }
// A missing text becomes an empty string; a present one is cleaned with the default limit of 512.
QString fromMac(const std::optional<std::string>& text) { return text ? fromMac(*text) : QString(); }

std::unique_ptr<QSettings> openSettings(const std::string& file) {
    // An empty path selects the per-user INI file, and any other path is opened as an INI file
    // itself.
    if (file.empty()) return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "velnor", "tovi");
    return std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
}

// The one spelling of a preview's key. updatePreviews() stores and removes pictures under it and
// previewURL() asks for them by it, so they must all build it here.
QString previewKey(std::uint32_t id) { return "preview-" + QString::number(id); }

// Seconds that confirmPower() leaves for the request to go out before this side ends the session.
constexpr double powerEndWait = 1.5;

} // namespace

// --- The main list.

QVariantMap HostSettingsModel::list() const {
    QVariantMap out;
    // Without a client the map stays empty, so a reader has to cope with every key being absent.
    if (!client_) return out;
    const auto& c = *client_;
    const auto& host = services_.host->values();
    const bool viewOnly = c.viewOnly(), input = c.hostAllowsRemoteInput();
    out["viewOnly"] = viewOnly;
    out["hostAllowsRemoteInput"] = input;
    out["showsShortcutBarShown"] = !viewOnly && input;
    out["showsShortcutBar"] = c.showsShortcutBar();
    out["showsConnectionStats"] = c.showsConnectionStats();
    out["actualPixels"] = c.actualPixels();
    out["canvasZoom"] = c.canvasZoom();
    out["privacyShown"] = host.supportsPrivacyScreen && !viewOnly;
    out["privacyScreen"] = host.privacyScreenEnabled;
    out["powerShown"] = host.supportsHostActions && !viewOnly;
    out["hostActionMessage"] = fromMac(host.hostActionMessage);
    // The menu is hidden only when nothing in it could be of use: a viewer with one display, no
    // virtual screens and no resolution support. A second display alone is enough to bring it
    // back.
    out["displayMenuShown"] = !(viewOnly && c.displays().size() <= 1 && !host.virtualScreens && !host.supportsHostResolution);
    // The pointer stays null while there is no session, which makes `away` null as well and hides
    // the VPN row.
    const auto* session = c.session() ? &*c.session() : nullptr;
    const auto* away = session ? std::get_if<RemoteRoute>(&session->route.value) : nullptr;
    // The row needs a VPN route and a screen rate of at least 61, so a screen at 60 does not get
    // it.
    out["vpnHighRefreshShown"] = away && away->kind == RemoteRoute::Kind::vpn && seams_.screenRate() >= 61;
    out["highRefreshOverVPN"] = c.highRefreshOverVPN();
    out["recording"] = services_.recording->recording();
    out["capturedMovie"] = services_.recording->capturedMovie().has_value();
    out["mediaError"] = q(services_.recording->mediaError().value_or(""));
    // A window is looked for first, then the desktop; a source that is neither reads "none".
    out["activeKind"] = c.active().windowID()                                    ? "window"
                        : std::holds_alternative<StreamSource::Desktop>(c.active().value) ? "desktop"
                                                                                          : "none";
    return out;
}

void HostSettingsModel::toggleRecording() {
    if (client_) services_.recording->toggleRecording();
}

void HostSettingsModel::setSwitch(const QString& name, bool on) {
    // Names are compared exactly with the keys that list() and sound() use. An unknown name sets
    // nothing, and changed() still goes out.
    if (!client_) return;
    if (name == "showsShortcutBar") client_->setShowsShortcutBar(on);
    else if (name == "showsConnectionStats") client_->setShowsConnectionStats(on);
    else if (name == "actualPixels") client_->setActualPixels(on);
    else if (name == "autoMuteHostWhenListening") client_->setAutoMuteHostWhenListening(on);
    else if (name == "highRefreshOverVPN") {
        // This switch lives in the settings file instead of going through a client setter. The
        // temporary QSettings is destroyed at the end of the statement, which writes the value out
        // before the screen is told to look at it.
        openSettings(seams_.settingsFile)->setValue("VelnorTovi.highRefreshOverVPN", on);
        // The viewport's frame rate follows the stored switch, at once.
        if (screen_) screen_->frameRateChoiceChanged();
    }
    emit changed();
}

void HostSettingsModel::setCanvasZoom(double zoom) {
    if (client_) client_->setCanvasZoom(zoom);
}

void HostSettingsModel::setPrivacyScreen(bool on) {
    // The same conditions that list() uses for "privacyShown" are checked again here, so a call
    // from a row that has just gone out of date sends nothing.
    if (!client_ || !services_.host->values().supportsPrivacyScreen || client_->viewOnly()) return;
    // The payload is one byte, 1 for on and 0 for off. The state shown by list() is read from the
    // host values, so it moves when those do and not with this call.
    client_->send(StreamMessageKind::toviPrivacyScreen, Bytes{static_cast<std::uint8_t>(on ? 1 : 0)});
}

// --- Colour.

QVariantMap HostSettingsModel::colour() const {
    QVariantMap out;
    if (!client_) return out;
    const auto& c = *client_;
    out["shown"] = c.supportsFullColor() || c.supportsHDR();
    // A Mac that supports only full colour has "shown" true and "picker" false, because ProRes
    // against plain HEVC is a simple on or off choice.
    out["picker"] = c.supportsMotionColor() || c.supportsHDR();
    out["fullColor"] = c.fullColor();
    // Each entry is a pair of label and mode name. The second half is what chooseColorMode()
    // compares, so the two must change together.
    QVariantList modes{QVariant(QVariantList{"一般 HEVC", "standard"})};
    if (c.supportsHDR()) modes.append(QVariant(QVariantList{"HDR 10-bit", "hdr"}));
    if (c.supportsMotionColor()) modes.append(QVariant(QVariantList{"流暢 4:4:4", "motion"}));
    if (c.supportsFullColor()) modes.append(QVariant(QVariantList{"ProRes 4444", "proRes"}));
    out["modes"] = modes;
    // If several flags are on, HDR is named before motion and motion before ProRes.
    out["mode"] = c.hdrEnabled() ? "hdr" : c.motionColor() ? "motion" : c.fullColor() ? "proRes" : "standard";
    out["note"] = c.motionColor() ? "全色彩錄影使用 ProRes 4444" : c.hdrEnabled() ? "HDR 10-bit PQ 廣色域與高動態範圍" : "";
    out["recording"] = services_.recording->recording();
    out["error"] = c.colorError().isEmpty() ? QString() : q(ToviWords::text(c.colorError().toStdString()));
    return out;
}

void HostSettingsModel::chooseColorMode(const QString& mode) {
    // A mode change is ignored while a recording runs; colour() hands out the same flag under
    // "recording".
    if (!client_ || services_.recording->recording()) return;
    auto& c = *client_;
    // The three special modes are switched on directly. Any other name, not just "standard", falls
    // through to the way back to plain HEVC.
    if (mode == "motion") return c.setMotionColor(true);
    if (mode == "proRes") return c.setFullColor(true);
    if (mode == "hdr") return c.setHDR(true);
    // Back to plain HEVC: only the mode that is on is switched off.
    if (c.hdrEnabled()) return c.setHDR(false);
    if (c.motionColor()) return c.setMotionColor(false);
    c.setFullColor(false);
}

void HostSettingsModel::setFullColor(bool on) {
    if (client_) client_->setFullColor(on);
}

// --- Sound and the microphone.

QVariantMap HostSettingsModel::sound() const {
    QVariantMap out;
    if (!client_) return out;
    const auto& host = services_.host->values();
    const auto& sound = *services_.sound;
    out["shown"] = sound.hostSharesAudio();
    out["plays"] = sound.playsHostAudio();
    out["muteShown"] = host.supportsHostMute;
    out["autoMute"] = client_->autoMuteHostWhenListening();
    out["hostMuted"] = host.hostAudioMuted;
    out["error"] = sound.audioError() ? q(ToviWords::text(*sound.audioError())) : QString();
    // The microphone row needs support on the Mac as well as a session that may send input, so a
    // viewer does not see it.
    out["micShown"] = host.supportsRemoteMic && !client_->viewOnly() && client_->hostAllowsRemoteInput();
    // The name comes from the Mac, so it is cleaned and shortened before it is built into the
    // sentences below. Without a target device it is empty.
    const auto device = host.remoteMicTargetDevice ? SafeText::label(*host.remoteMicTargetDevice, SafeText::labelLimit)
                                                   : std::string();
    out["micDevice"] = q(device);
    out["micActive"] = host.remoteMicActive;
    out["micTitle"] = q("傳送麥克風到 Mac（" + device + "）");
    out["micNote"] = q("在 Mac 的會議或錄音軟體輸入選「" + device + "」即可收音。");
    out["micError"] = sound.remoteMicError() ? q(ToviWords::text(*sound.remoteMicError())) : QString();
    return out;
}

void HostSettingsModel::listenToHost(bool on) { services_.sound->listenToHost(on); }

void HostSettingsModel::setHostMuted(bool on) {
    // A Mac that cannot be muted gets no message, matching "muteShown" in sound().
    if (!client_ || !services_.host->values().supportsHostMute) return;
    client_->send(StreamMessageKind::toviHostMute, Bytes{static_cast<std::uint8_t>(on ? 1 : 0)});
}

void HostSettingsModel::setRemoteMic(bool on) { services_.sound->setRemoteMic(on); }

// --- The display menu.

QVariantMap HostSettingsModel::displayMenu() const {
    QVariantMap out;
    if (!client_) return out;
    const auto& c = *client_;
    const auto& host = services_.host->values();
    const bool viewOnly = c.viewOnly();
    const bool desktop = std::holds_alternative<StreamSource::Desktop>(c.active().value);
    // The resolution belongs to a whole display, so the entry needs the desktop as the active
    // source, not a window, and a session that may send input.
    out["resolutionShown"] = host.supportsHostResolution && desktop && !viewOnly && c.hostAllowsRemoteInput();
    out["minimalChromeShown"] = !viewOnly;
    out["virtualShown"] = host.virtualScreens.has_value() && !viewOnly;
    QVariantList removals;
    bool hasEmpty = false;
    int occupied = 0;
    if (host.virtualScreens) {
        // A slot is a position in this list, and an entry without an id is a free slot. With ids
        // {7, none} there is one removal, slot 0 titled with the number 1, "addShown" is true and
        // "removeAllShown" is false.
        const auto& ids = host.virtualScreens->ids;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i]) {
                ++occupied;
                removals.append(QVariantMap{{"slot", int(i)}, {"title", "移除延伸桌面 " + QString::number(i + 1)}});
            } else {
                hasEmpty = true;
            }
        }
        out["virtualError"] = fromMac(host.virtualScreens->error);
    }
    out["addShown"] = hasEmpty;
    out["removals"] = removals;
    // With a single occupied slot its own removal entry is enough. Removing all goes out as a host
    // action, so that support is needed too.
    out["removeAllShown"] = occupied >= 2 && host.supportsHostActions;
    out["overviewShown"] = host.supportsDisplayOverview && c.displays().size() >= 2;
    QVariantList displays;
    for (const auto& display : c.displays()) {
        // "current" compares with an optional display, so no entry is marked while the desktop
        // display is unknown.
        displays.append(QVariantMap{{"id", qlonglong(display.id)},
                                    {"name", fromMac(display.name, SafeText::labelLimit)},
                                    {"current", c.desktopDisplay() == display.id},
                                    {"preview", host.displayPreviews.count(display.id) > 0}});
    }
    out["displays"] = displays;
    out["minimalChrome"] = minimalChrome_;
    out["shownInViewOnly"] = c.displays().size() > 1 || host.virtualScreens.has_value();
    return out;
}

void HostSettingsModel::setMinimalChrome(bool on) {
    // An unchanged value emits nothing, so a control that writes back what it was given does not
    // set off another round.
    if (on == minimalChrome_) return;
    minimalChrome_ = on;
    emit changed();
}

void HostSettingsModel::chooseDisplay(qint64 id) {
    // The range is checked before the cast, which would otherwise wrap: 4294967296 would turn into
    // display 0. It also rejects the -1 that resolution() gives out for an unknown display.
    if (!client_ || id < 0 || id > std::numeric_limits<std::uint32_t>::max()) return;
    client_->send(StreamMessageKind::toviDisplay, Wire::encode(static_cast<std::uint32_t>(id)));
}

void HostSettingsModel::addVirtualScreen(const QString& kind, double width, double height, double scale) {
    const auto& screens = services_.host->values().virtualScreens;
    if (!screens) return;
    const auto& ids = screens->ids;
    // The first free slot is taken, so ids {7, none, none} lead to slot 1. When every slot is
    // occupied nothing is sent.
    const auto empty = std::find(ids.begin(), ids.end(), std::nullopt);
    if (empty == ids.end()) return;
    const auto slot = static_cast<std::int64_t>(empty - ids.begin());
    ToviVirtualScreenChange change;
    // Only "match" uses the width, height and scale passed in; the other kinds carry fixed sizes,
    // and an unknown kind sends nothing.
    if (kind == "match") change = HostSettingsCopy::matchedVirtualScreen(slot, width, height, scale);
    else if (kind == "1920") change = ToviVirtualScreenChange::creation(slot, 1920, 1080);
    else if (kind == "2560") change = ToviVirtualScreenChange::creation(slot, 2560, 1440);
    else if (kind == "1280") change = ToviVirtualScreenChange::creation(slot, 1280, 800);
    else return;
    services_.commands->changeVirtualScreen(change);
}

void HostSettingsModel::removeVirtualScreen(int slot) {
    const auto& screens = services_.host->values().virtualScreens;
    // The slot comes from the screen as a plain number and may be stale, so its range and its
    // occupant are both checked before the id is read.
    if (!screens || slot < 0 || slot >= int(screens->ids.size()) || !screens->ids[slot]) return;
    // The request carries the id along with the slot, so it names the screen that was there when
    // the person chose.
    services_.commands->changeVirtualScreen(ToviVirtualScreenChange::removal(slot, *screens->ids[slot]));
}

void HostSettingsModel::removeAllVirtualScreens() {
    services_.commands->sendHostAction(std::string(ToviHostActionRequest::removeAllVirtualScreens), std::nullopt);
}

void HostSettingsModel::watchDisplays(bool on) {
    services_.commands->watchDisplays(on);
    // Runs when watching stops as well as when it starts, so the stored pictures match whatever
    // previews the host values hold at that moment.
    updatePreviews();
    emit changed();
}

void HostSettingsModel::updatePreviews() {
    // The picture store belongs to the stream screen. Without one nothing is stored and the
    // remembered keys stay as they are.
    if (!screen_) return;
    auto pictures = screen_->pictures();
    const auto& previews = services_.host->values().displayPreviews;
    std::set<std::uint32_t> keys;
    for (const auto& [id, image] : previews) {
        keys.insert(id);
        pictures->put(previewKey(id), image);
    }
    // previewKeys_ still holds the ids of the previous call. Going from {3, 5} to {5} removes the
    // picture of 3 here.
    for (const auto id : previewKeys_)
        if (!keys.count(id)) pictures->remove(previewKey(id));
    // A new image can arrive under an id that is already known, so the serial rises whenever there
    // are previews, not just when the ids change. It is part of the URL, and a changed URL makes
    // QML load the picture again.
    if (!previews.empty() || keys != previewKeys_) ++previewSerial_;
    // Replaced last, because both the removal and the comparison above need the old set.
    previewKeys_ = std::move(keys);
}

QString HostSettingsModel::previewURL(qint64 id) const {
    // An id without a stored picture gets an empty URL, so the image provider is not asked for a
    // key it does not have.
    if (!previewKeys_.count(static_cast<std::uint32_t>(id))) return {};
    // Serial 4 and display 7 give a path that ends in p4/preview-7.
    return "image://tovi/p" + QString::number(previewSerial_) + "/" + previewKey(static_cast<std::uint32_t>(id));
}

// --- The resolution sheet.

QVariantMap HostSettingsModel::resolution() const {
    // "ready" starts as false so that each early return below still gives a map the sheet can read
    // as waiting.
    QVariantMap out{{"ready", false}};
    if (!client_) return out;
    // A list request waits as long as a settings change does, then says the Mac did not answer.
    double timeout = 4.0;
    // The wait is four times the longest recent round trip, but at least 4 seconds: 1500 ms gives
    // 6000 ms, while 200 ms stays at 4000.
    if (const auto rtt = client_->lastRttMaxMs()) timeout = std::max(timeout, 4.0 * double(*rtt) / 1000.0);
    out["timeoutMs"] = int(timeout * 1000);
    out["expiredText"] = q(ToviWords::text(macText() +
                                           " didn\u2019t answer. Try again."));
    const auto& options = services_.host->values().resolutionOptions;
    const bool desktop = std::holds_alternative<StreamSource::Desktop>(client_->active().value);
    out["open"] = desktop && client_->hostAllowsRemoteInput();
    // -1 stands for no known display, which no 32-bit display id can equal.
    out["desktop"] = client_->desktopDisplay() ? qlonglong(*client_->desktopDisplay()) : qlonglong(-1);
    // A list that belongs to another display is not shown, so after a switch the sheet goes back
    // to waiting until the list for the new display is there.
    if (!options || !client_->desktopDisplay() || options->display != *client_->desktopDisplay()) return out;
    out["ready"] = true;
    out["error"] = fromMac(options->error);
    QVariantList modes;
    for (const auto& mode : options->choices)
        modes.append(QVariantMap{{"id", mode.id}, {"label", q(HostSettingsCopy::modeLabel(mode))},
                                 {"current", mode.id == options->current}});
    out["modes"] = modes;
    out["hasOriginal"] = options->original.has_value();
    // The 0 is only a filler; "hasOriginal" tells whether there is a mode to go back to.
    out["original"] = options->original.value_or(0);
    return out;
}

QVariantMap HostSettingsModel::fitMode(double width, double height, double scale) const {
    const auto& options = services_.host->values().resolutionOptions;
    if (!options) return {};
    // The choice is made from the modes the Mac listed, never from an invented size. An empty map
    // means there is no list yet or nothing in it fits.
    const auto best = options->closest({width, height}, scale);
    if (!best) return {};
    return {{"id", best->id}, {"label", q("適合此裝置 · " + HostSettingsCopy::modeLabel(*best))},
            {"current", best->id == options->current}};
}

void HostSettingsModel::requestResolutions() {
    services_.commands->requestResolutions();
    emit changed();
}

void HostSettingsModel::chooseResolution(int id) { services_.commands->chooseResolution(id); }

// --- The Mac's power.

QVariantMap HostSettingsModel::power() const {
    QVariantMap out;
    if (!client_) return out;
    const auto& host = services_.host->values();
    out["hostAllowsRemoteInput"] = client_->hostAllowsRemoteInput();
    out["keepAwake"] = host.hostKeepAwake;
    out["autoClean"] = host.hostAutoCleanVirtualScreens;
    return out;
}

void HostSettingsModel::hostAction(const QString& action) {
    static const std::set<std::string> oneShot{std::string(ToviHostActionRequest::wakeDisplay),
                                               std::string(ToviHostActionRequest::lockScreen),
                                               std::string(ToviHostActionRequest::sleepDisplay)};
    // Only these three actions pass. Putting the Mac to sleep or restarting it also ends the
    // session, so those names are dropped here and go through confirmPower().
    if (!oneShot.count(action.toStdString())) return;
    services_.commands->sendHostAction(action.toStdString(), std::nullopt);
}

void HostSettingsModel::setHostSwitch(const QString& action, bool on) {
    const auto name = action.toStdString();
    // Just the two lasting switches are accepted. Unlike the one-shot actions they send their new
    // value along.
    if (name != ToviHostActionRequest::setKeepAwake && name != ToviHostActionRequest::setAutoCleanVirtualScreens) return;
    services_.commands->sendHostAction(name, on);
}

void HostSettingsModel::confirmPower(const QString& action) {
    // Nothing is prepared unless the request can really be sent; otherwise the timer below would
    // end a session whose Mac was never asked to go down.
    if (!client_ || !client_->connected() || !services_.host->values().supportsHostActions) return;
    const auto name = action.toStdString();
    const auto mac = macText();
    if (name == ToviHostActionRequest::sleepMac) {
        // powerEnd_ holds the closing line and also marks that a power end is pending. It is set
        // before the request goes out, so the line is there however soon the connection drops.
        powerEnd_ = mac + " 已進入睡眠，遠端連線已中斷。若要重新喚醒，需在同區域網路使用 WoL。";
    } else if (name == ToviHostActionRequest::restartMac) {
        powerEnd_ = mac + " 正在重新啟動，連線已中斷。等 Mac 重新開機並開啟 Velnor Tovi 後可再連回。";
    } else {
        // An unknown action leaves before the request and the timer, with powerEnd_ untouched.
        return;
    }
    services_.commands->sendHostAction(name, std::nullopt);
    // The Mac goes down with the session; if it does not close the connection itself, this
    // device ends it once the request has had time to leave.
    std::weak_ptr<bool> alive = alive_;
    // A second confirmation starts the wait again, so at most one timer is pending.
    if (powerTimer_) seams_.main->cancel(*powerTimer_);
    powerTimer_ = seams_.main->after(Seconds(powerEndWait), [this, alive] {
        // Must come before any member is used: if the model was destroyed during the wait, `this`
        // is no longer valid and only the captured weak pointer can tell.
        if (alive.expired()) return;
        powerTimer_.reset();
        // An empty powerEnd_ means endForPower() has already run, and the session must not be
        // ended twice.
        if (powerEnd_) endForPower();
    });
}

void HostSettingsModel::endForPower() {
    // Callers must make sure powerEnd_ has a value, since it is read below without a check.
    // Cancelling the timer first keeps it from firing after the session has ended.
    if (powerTimer_) seams_.main->cancel(*powerTimer_);
    powerTimer_.reset();
    // Copied out before the reset, which would destroy the text that endSession() still needs.
    const auto line = *powerEnd_;
    powerEnd_.reset();
    if (screen_) screen_->setSettings(false, false);
    // No re-dial follows: the Mac is asleep or restarting, and the connect screen says so.
    seams_.endSession(line);
}

} // namespace tovi
