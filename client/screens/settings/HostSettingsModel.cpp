// The settings panel's frame, stream group and away section over the session; the list's
// controls, the display menu, the power menu, colour and sound are in HostSettingsControls.cpp.
#include "screens/settings/HostSettingsModel.h"

#include <QStandardPaths>

#include <algorithm>

#include "ToviWords.h"
#include "screens/browser/RemoteFileBrowserModel.h"
#include "screens/stream/AwayCopy.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/settings/HostSettingsCopy.h"
#include "session/SessionServices.h"
#include "session/StreamClient.h"
#include "tovi/session/SafeText.h"

namespace tovi {

namespace {

// Whether this platform makes direct peer-to-peer links, the only way the direct-link switch works.
constexpr bool directLinksOffered = false;

// Converts without translating. Sentences built around the Mac's name go out through this one,
// while presets, callouts and the ledger's problem text use words().
QString q(const std::string& text) { return QString::fromStdString(text); }
// Display texts pass the translation table just before they are shown.
QString words(const std::string& text) { return q(ToviWords::text(text)); }

// Maps the client's route name to a home method. Any other name gives nullopt, so header() then
// passes no home route to the readout.
std::optional<DiscoveryPolicy::Method> homeMethod(const StreamClient& client) {
    const auto name = client.routeName();
    if (name == "wired") return DiscoveryPolicy::Method::wired;
    if (name == "wifi") return DiscoveryPolicy::Method::wifi;
    if (name == "direct") return DiscoveryPolicy::Method::direct;
    return std::nullopt;
}

// Gives the route only while a session exists and its route variant holds a RemoteRoute. Elsewhere
// in this file, having a value is the test for being away.
std::optional<RemoteRoute> awayRoute(const StreamClient& client) {
    const auto& session = client.session();
    if (!session) return std::nullopt;
    if (const auto* away = std::get_if<RemoteRoute>(&session->route.value)) return *away;
    return std::nullopt;
}

// Rounds the median to a whole number, so 12.5 becomes 13. Without statistics or a round trip it
// returns nullopt, which the away line shows as "–" rather than as zero.
std::optional<std::int64_t> rttMedian(const StreamClient& client) {
    const auto& stats = client.linkStats();
    if (!stats || !stats->rtt) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(stats->rtt->median));
}

// A change that sets the one field to `value`.
template <typename Field, typename Value>
HostSettingsChange with(Field field, Value value) {
    // The other fields keep their defaults, so a setter built on this asks for one change and
    // doesn't resend the rest of the panel.
    HostSettingsChange change;
    change.*field = value;
    return change;
}

constexpr double spinnerDelay = 0.3;
// Seconds after connecting during which a missing settings report still reads as "waiting"; after
// that stream() says "update".
constexpr double olderMacAfter = 2.0;

} // namespace

// Takes its baselines, builds the file browser, then connects to the client. The closing
// sessionChanged() fills the cached state and starts the timers, so the getters have something to
// read before the first signal arrives.
HostSettingsModel::HostSettingsModel(StreamClient& client, SessionServices& services, StreamScreenModel* screen,
                                     Seams seams, QObject* parent)
    : QObject(parent), client_(&client), services_(services), screen_(screen), seams_(std::move(seams)) {
    // Refusals counted before this panel existed become the baseline; otherwise the first
    // sessionChanged() would report an old one as new.
    refusalsSeen_ = services_.settings->refusals();
    const auto downloads = seams_.downloads.empty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString()
                               : seams_.downloads;
    browser_ = std::make_unique<RemoteFileBrowserModel>(client, services_.browser, downloads);
    connect(&client, &StreamClient::stateChanged, this, &HostSettingsModel::sessionChanged);
    // New link statistics only make the views read again. They skip sessionChanged(), so the
    // refusal, problem and timer checks don't run for each measurement.
    connect(&client, &StreamClient::linkStatsChanged, this, &HostSettingsModel::changed);
    sessionChanged();
}

// Cancels the timers still waiting. The task posted by sessionChanged() has no id to cancel, so it
// relies on its weak pointer to alive_, which expires once the members are destroyed.
HostSettingsModel::~HostSettingsModel() {
    *alive_ = false;
    for (auto timer : {olderTimer_, spinnerTimer_, powerTimer_})
        if (timer) seams_.main->cancel(*timer);
}

// The name passes through SafeText::label before it is put into any sentence. A client that is
// already gone gives "Mac", the same word macWord uses for an empty name.
std::string HostSettingsModel::macText() const {
    return client_ ? HostSettingsCopy::macWord(SafeText::label(client_->shownMacName().toStdString(), SafeText::labelLimit))
                   : std::string("Mac");
}

QString HostSettingsModel::mac() const { return q(macText()); }
QObject* HostSettingsModel::browser() const { return browser_.get(); }

// Runs on every state change and after each command from change(). It compares the session with
// what was last seen (wasConnected_, refusalsSeen_, problemSeen_), so each transition is reported
// once however often it is called. The cached values are refreshed before changed() is emitted,
// because the views read the getters in response to it.
void HostSettingsModel::sessionChanged() {
    if (!client_) return;
    const bool connected = client_->connected();
    // Only the step from connected to disconnected counts, so a session that hasn't connected yet
    // doesn't close the panel.
    if (wasConnected_ && !connected) {
        // The session ended: the panel closes with it, and a sleep or restart names the reason.
        minimalChrome_ = false;
        if (screen_) screen_->setSettings(false, false);
        // After the session's own end has run to its close, so that its line and re-dial
        // record are the ones replaced.
        if (powerEnd_) {
            std::weak_ptr<bool> alive = alive_;
            // powerEnd_ is tested again when the task runs, since it may have been cleared between
            // posting and running.
            seams_.main->post([this, alive] {
                if (!alive.expired() && powerEnd_) endForPower();
            });
        }
    }
    wasConnected_ = connected;
    macInfo_ = seams_.macInfo();
    const auto refusals = services_.settings->refusals();
    // Compares the counter, not a flag. Several refusals between two calls, say 3 to 5, therefore
    // give one announcement.
    if (refusals != refusalsSeen_) {
        refusalsSeen_ = refusals;
        const auto line = macText() + " 保留原本的設定";
        seams_.announce(line);
        emit refused(q(line));
    }
    const auto& problem = services_.settings->problem();
    // A problem that goes away also updates problemSeen_, silently. If the same text comes back
    // later, it differs from the empty value and is announced again.
    if (problem != problemSeen_) {
        problemSeen_ = problem;
        if (problem) {
            seams_.announce(ToviWords::text(*problem));
            emit refused(words(*problem));
        }
    }
    updateOlderMac();
    updateSpinners();
    updatePreviews();
    emit changed();
}

// --- The header.

QVariantMap HostSettingsModel::header() const {
    QVariantMap out{{"title", mac()}, {"hasReport", false}};
    if (!client_) return out;
    const auto& host = services_.settings->settings().host;
    if (!host) return out;
    const auto route = homeMethod(*client_);
    const auto remote = awayRoute(*client_);
    const auto rtt = rttMedian(*client_);
    out["hasReport"] = true;
    out["readout"] = q(HostSettingsCopy::readout(host->stream, route, client_->overCable()));
    out["virtualDisplay"] = host->stream && host->stream->onVirtualDisplay;
    out["awayLine"] = remote ? q(HostSettingsCopy::awayLine(*remote, rtt)) : QString();
    const auto awayHeader = AwayCopy::headerLine(host->away);
    out["awayHeader"] = awayHeader ? q(awayHeader->text) : QString();
    // The spoken away part is appended without a separator because AwayCopy::headerLine starts it
    // with its own comma.
    out["spoken"] = q(HostSettingsCopy::spokenReadout(host->stream, route, client_->overCable(), remote, rtt) +
                      (awayHeader ? awayHeader->spoken : std::string()));
    return out;
}

// --- The stream group.

void HostSettingsModel::change(const HostSettingsChange& change) {
    // Refreshing straight after sending lets updateSpinners() see any new pending entry and start
    // its delay now, without waiting for the client's next signal.
    services_.settings->changeSettings(change);
    sessionChanged();
}

void HostSettingsModel::setBitrate(qint64 bitrate) { change(with(&HostSettingsChange::bitrate, std::int64_t(bitrate))); }
void HostSettingsModel::setCaptureScale(double scale) { change(with(&HostSettingsChange::captureScale, scale)); }
void HostSettingsModel::setMaxFPS(qint64 fps) { change(with(&HostSettingsChange::maxFPS, std::int64_t(fps))); }
void HostSettingsModel::setPrioritizeSpeed(bool on) { change(with(&HostSettingsChange::prioritizeSpeed, on)); }
void HostSettingsModel::setVirtualDisplay(bool on) { change(with(&HostSettingsChange::virtualDisplay, on)); }
void HostSettingsModel::setDirectWireless(bool on) { change(with(&HostSettingsChange::directWireless, on)); }

// Works the callout out again from the current report instead of keeping the one shown. If the
// link has recovered since the button was drawn, there is no callout and nothing is sent. Index 0
// is the one stream() gives to the button.
void HostSettingsModel::applyCallout(int index) {
    if (!client_) return;
    const auto& host = services_.settings->settings().host;
    if (!host || index != 0) return;
    // Only the away-quality callout carries a button, and it comes after the two plain ones.
    const auto callout = AwayCopy::callout(host->link, host->away, macText());
    if (callout && callout->button) change(callout->button->change);
}

// Sorts pending fields into those past the delay and those still waiting, and sets a single timer
// for the earliest of the latter. With fields sent at 10.0 and 10.1 and a time of 10.35, the first
// (due 10.3) spins and the timer runs for the remaining 0.05 s until 10.4. A field answered before
// its delay never shows a spinner.
void HostSettingsModel::updateSpinners() {
    if (spinnerTimer_) seams_.main->cancel(*spinnerTimer_);
    spinnerTimer_.reset();
    const double now = seams_.main->now().count();
    std::set<SettingsField> shown;
    std::optional<double> next;
    for (const auto& [field, entry] : services_.settings->settings().pending) {
        const double due = entry.sentAt + spinnerDelay;
        if (due <= now) shown.insert(field);
        else next = std::min(next.value_or(due), due);
    }
    // Compared before the move, as shown is empty or unspecified afterwards.
    const bool differs = shown != spinning_;
    spinning_ = std::move(shown);
    if (next) {
        std::weak_ptr<bool> alive = alive_;
        spinnerTimer_ = seams_.main->after(Seconds(*next - now), [this, alive] {
            if (alive.expired()) return;
            // The timer has fired, so its id is dropped before updateSpinners() would try to
            // cancel it.
            spinnerTimer_.reset();
            updateSpinners();
        });
    }
    // Emits only on a difference. sessionChanged() emits for itself, but the timer's call has no
    // other way to tell the views.
    if (differs) emit changed();
}

// Decides when a missing settings report means an older Mac. The wait is tied to the connection
// time: a new time clears the flag and starts over, while the same time leaves a running timer or
// a raised flag alone. Without that early return, frequent state changes would keep resetting the
// flag.
void HostSettingsModel::updateOlderMac() {
    const auto at = client_->connectedAt();
    if (at == olderFor_ && (olderTimer_ || olderMac_)) return;
    olderFor_ = at;
    if (olderTimer_) seams_.main->cancel(*olderTimer_);
    olderTimer_.reset();
    olderMac_ = false;
    // Counts from the connection, not from this call. A panel made 0.5 s after connecting waits
    // another 1.5 s; one made after 5 s raises the flag at once. An invalid time counts as 0
    // elapsed.
    const double elapsed = at.isValid() ? at.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0 : 0.0;
    if (elapsed >= olderMacAfter) {
        olderMac_ = true;
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    olderTimer_ = seams_.main->after(Seconds(olderMacAfter - elapsed), [this, alive] {
        if (alive.expired()) return;
        olderTimer_.reset();
        olderMac_ = true;
        emit changed();
    });
}

// Builds the whole group from two views of the ledger: `shown`, from displayed(), fills the
// controls, and `state`, the Mac's own report, decides notes and availability. Until there is a
// report, only the state and the update text are set, so the panel must check "state" before
// reading other keys.
QVariantMap HostSettingsModel::stream() const {
    QVariantMap out;
    if (!client_) return out;
    const auto& ledger = services_.settings->settings();
    const auto mac = macText();
    if (!ledger.host) {
        out["state"] = olderMac_ ? "update" : "waiting";
        out["updateText"] = q("請更新 " + mac + " 上的 Tovi，即可從這裡調整設定。");
        return out;
    }
    const auto& state = *ledger.host;
    // displayed() is dereferenced without a test of its own; the check for a host report above has
    // to stay ahead of it.
    const auto shown = *ledger.displayed();
    const auto remote = awayRoute(*client_);
    out["state"] = "ready";

    QVariantList callouts;
    auto plain = [&](const std::string& text) { callouts.append(QVariantMap{{"text", words(text)}, {"button", false}}); };
    if (state.softwareEncoder) plain(mac + " 的硬體編碼器暫時忙碌，先使用標準解析度，最多每秒 60 張。");
    if (const auto& problem = services_.settings->problem()) plain(*problem);
    if (const auto callout = AwayCopy::callout(state.link, state.away, mac)) {
        QVariantMap entry{{"text", words(callout->text)}, {"button", callout->button.has_value()}};
        if (callout->button) {
            entry["title"] = words(callout->button->title);
            entry["spoken"] = words(callout->button->spoken);
            // Must match the index applyCallout() accepts.
            entry["index"] = 0;
        }
        // placeholder
        callouts.append(entry);
    } else if (!state.away && remote && client_->slowLink()) {
        plain(mac + " 傳送畫面較慢，請試試省流量畫質或標準解析度。");
    }
    out["callouts"] = callouts;

    auto pairs = [](const std::vector<std::pair<std::string, std::int64_t>>& choices) {
        QVariantList list;
        // Each choice is a two-item list of label and value. The QVariant around it matters:
        // appending a bare QVariantList would add its items one by one and flatten the pairs.
        for (const auto& [label, value] : choices) list.append(QVariant(QVariantList{q(label), qlonglong(value)}));
        return list;
    };
    // Pending marks come from spinning_, not from the ledger's pending entries, so they follow the
    // delay.
    auto spinning = [&](SettingsField field) { return spinning_.count(field) > 0; };
    out["qualityChoices"] = pairs(HostSettingsCopy::qualityChoices(shown.bitrate));
    out["bitrate"] = qlonglong(shown.bitrate);
    out["bitratePending"] = spinning(SettingsField::bitrate);
    out["captureScale"] = shown.captureScale;
    out["captureScalePending"] = spinning(SettingsField::captureScale);
    out["fpsChoices"] = pairs(HostSettingsCopy::frameRateChoices(client_->hostFrameRateCeiling()));
    out["maxFPS"] = qlonglong(shown.maxFPS);
    out["maxFPSPending"] = spinning(SettingsField::maxFPS);
    out["prioritizeSpeed"] = shown.prioritizeSpeed;
    out["prioritizeSpeedPending"] = spinning(SettingsField::prioritizeSpeed);
    out["virtualDisplay"] = shown.virtualDisplay;
    out["virtualDisplayPending"] = spinning(SettingsField::virtualDisplay);
    // Stays enabled while the switch is on even if the Mac no longer offers a virtual display, so
    // that it can still be turned off.
    out["virtualDisplayEnabled"] = shown.virtualDisplay || state.virtualDisplayAvailable;
    // The Mac's note is limited to 512 and replaces the standard explanation when not empty; the
    // warning flag follows the same test.
    const auto note = state.virtualDisplayNote ? SafeText::label(*state.virtualDisplayNote, 512) : std::string();
    out["virtualDisplayHint"] = words(note);
    out["virtualNote"] = !note.empty() ? words(note)
                                       : q("所選視窗會暫時移到 " + mac + " 的隱藏螢幕，避免被其他視窗遮住後停止更新。");
    out["virtualNoteWarning"] = !note.empty();
    out["speedNote"] = q(mac + " 忙碌時可降低延遲，畫面會稍微柔和。");
    out["allDevicesNote"] = q("會套用至所有使用 " + mac + " 的裝置，畫面會短暫重新串流。");

    HostSettingsCopy::FrameRateSituation situation;
    situation.screenRate = seams_.screenRate();
    situation.capped = client_->limitsFrameRate(client_->highRefreshOverVPN());
    situation.ceiling = client_->hostFrameRateCeiling();
    out["streamFooter"] = q(HostSettingsCopy::streamFooter(situation));
    const auto awayNote = AwayCopy::footnote(state.away, mac, macInfo_ && macInfo_->remoteAccess);
    out["awayFootnote"] = awayNote ? words(*awayNote) : QString();

    // This computer never makes a direct link (peer-to-peer Wi-Fi has no counterpart here), so the
    // Mac's switch for it is not offered: turning it on would promise what never happens.
    out["hasDirect"] = directLinksOffered && shown.directWireless.has_value();
    if (directLinksOffered && shown.directWireless) {
        const bool on = *shown.directWireless;
        out["direct"] = on;
        out["directPending"] = spinning(SettingsField::directWireless);
        out["directEnabled"] = !remote;
        out["directHint"] = on && client_->connectedDirectly()
                                ? q("關閉後，這台" + std::string(HostSettingsCopy::deviceWord) + "會中斷連線。")
                                : QString();
        out["directNote"] = remote ? q("請在 " + mac + " 或附近的裝置調整這個設定。")
                                   : q(HostSettingsCopy::directFooter(mac, on, client_->connectedDirectly()));
    }
    out["persistentNote"] = state.persistent ? QString() : q("這些設定會保留到 Mac 主機結束為止。");
    return out;
}

// --- The away-from-home section.

QVariantMap HostSettingsModel::away() const {
    // Stays hidden until there is both a settings report and a description of the Mac. That
    // description is the one sessionChanged() last fetched, whereas the saved and pairing seams
    // are asked on each read; a change in either shows only after the next changed().
    QVariantMap out{{"shown", false}};
    if (!client_ || !services_.settings->settings().host) return out;
    if (!macInfo_) return out;
    const auto& info = *macInfo_;
    const auto remote = awayRoute(*client_);
    const bool target = seams_.hasPairingTarget();
    const auto state = HostSettingsCopy::awayState(seams_.macInfoSaved(), info.remoteAccess, target, remote.has_value());
    out["shown"] = true;
    // "setUp" is the panel's word for macNotSetUp: the Mac still has to be set up.
    out["state"] = state == HostSettingsCopy::AwayState::paired    ? "paired"
                   : state == HostSettingsCopy::AwayState::canPair ? "canPair"
                                                                   : "setUp";
    const auto note = HostSettingsCopy::awayNote(state, macText(), info, remote, target);
    out["note"] = note ? q(*note) : QString();
    out["pairTitle"] = q("配對這台" + std::string(HostSettingsCopy::deviceWord) + "…");
    return out;
}

double HostSettingsModel::stepText(const QVariant& current, int steps) {
    const bool set = current.isValid() && !current.isNull();
    return HostSettingsCopy::stepText(set ? std::optional(current.toDouble()) : std::nullopt, steps);
}

// Closes the settings panel before asking for pairing, so the request's listeners run with it
// already closed.
void HostSettingsModel::pairThisDevice() {
    if (screen_) screen_->setSettings(false, false);
    emit pairThisDeviceRequested();
}

// Closes the panel first, while the session is still there. Either pointer may already be null,
// and each is tested separately.
void HostSettingsModel::disconnect() {
    if (screen_) screen_->setSettings(false, false);
    if (client_) client_->disconnectFromMac();
}

} // namespace tovi
