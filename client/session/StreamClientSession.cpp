// The session object's dialling, the follow-ups of the host's messages that change its own
// state, readiness and the end of a session. All on the main thread.

#include <algorithm>
#include <cstdio>

#include "connect/CableCheck.h"
#include "connect/AwayDial.h"
#include "connect/GoodbyePolicy.h"
#include "connect/SavedMacs.h"
#include "connect/HomeDialing.h"
#include "connect/MacRows.h"
#include "session/HomeConnector.h"
#include "session/LiveState.h"
#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "session/StreamClientPairing.h"
#include "session/StreamClientPublish.h"
#include "tovi/core/Base64URL.h"
#include "tovi/core/Log.h"
#include "tovi/identity/TLSStatus.h"
#include "tovi/session/FetchMenu.h"

namespace tovi {

using K = StreamMessageKind;

namespace {

// The word for this device in texts that name it.
constexpr const char* deviceWord = "computer";

constexpr const char* fullColorFallback = "主機無法傳送 4:4:4，已切回 HEVC。";
constexpr const char* motionColorFallback = "此來源無法使用流暢全色彩，已切回一般 HEVC。";
constexpr const char* hdrFallback = "此主機或來源無法啟用 HDR 10-bit，已切回標準 HEVC。";

} // namespace

// --- Dialling.

void StreamClient::connectTo(const FoundMac& row) {
    reconnect_.reset();
    // An away row is dialled away by its window (dialSaved with `tap`), which knows a Mac on this
    // computer from one away from home.
    if (row.route == FoundMac::Route::remote && row.macID) return;
    dial(row, row.macID ? row.macID : row.savedByName, true);
}

DiscoveryPolicy::HomeDial StreamClient::homeDecision(const FoundMac& row, const std::optional<std::string>& macID,
                                                    bool tap) const {
    return HomeDialing::homeDecision(row, macID, tap, savedMacs_);
}

bool StreamClient::dial(const FoundMac& row, const std::optional<std::string>& macID, bool tap) {
    auto plan = HomeDialing::plan(row, macID, tap, savedMacs_);
    if (auto* refuse = std::get_if<HomeDialing::Refuse>(&plan)) {
        if (refuse->status) publishStatus(*refuse->status);
        return false;
    }
    if (auto* go = std::get_if<HomeDialing::Connect>(&plan))
        return connect(go->endpoint, go->name, go->peerToPeer, go->macID, go->fallback, go->trust, go->row,
                       go->bonjourName);
    // A same-network pairing ask belongs to the pairing flows, which are not part of this object
    // yet: nothing was started, so the dial says so.
    return false;
}

bool StreamClient::connect(const DialEndpoint& endpoint, const std::string& name, bool peerToPeer,
                           const std::optional<std::string>& macID, const std::optional<DialEndpoint>& fallback,
                           const DiscoveryPolicy::HomeTrust& trust, const std::optional<HomeRow>& row,
                           const std::optional<std::string>& bonjourName, std::optional<DialReason> why) {
    return connector_->connect({endpoint, name, bonjourName, peerToPeer, macID, fallback, trust, row, why});
}

void StreamClient::checkCable(const ConnectionRef& connection) {
    const auto check = connection ? cableCheck(*connection, net::addressSnapshot()) : DiscoveryPolicy::CableCheck{};
    // Said aloud only where a cable was possible; every other session gets it at debug level.
    if (!check.console.empty())
        Log::write(Log::Tag::session, cableCandidate(*connection) ? Log::Level::info : Log::Level::debug,
                   check.console);
    publish(state_.overCable, check.cable, "overCable");
}

void StreamClient::recheckCable(const ConnectionRef& connection, const std::vector<net::InterfaceAddress>& own) {
    if (!connection || !session_ || !session_->route.isHome()) return; // an away session never runs over the cable
    const auto check = cableCheck(*connection, own);
    if (check.cable != state_.overCable) Log::info(Log::Tag::session, check.console);
    publish(state_.overCable, check.cable, "overCable");
}

void StreamClient::startRemote() {
    if (savedMacs_.empty() || !core_->env.identity->keyPositivelyGone()) return;
    // Every saved Mac pins the lost key, so none of them knows this computer any more. Each keeps
    // its row, name, group and addresses, marked as no longer accepting this computer: a tap at
    // home asks it to pair again, and pairing again replaces the record with its nickname and group.
    auto list = savedMacs_;
    bool changed = false;
    for (const auto& mac : savedMacs_) {
        if (auto revoked = SavedMacs::revoking(mac.macID, list)) {
            list = std::move(*revoked);
            changed = true;
        }
    }
    if (!changed) return;
    Log::info(Log::Tag::keys, "this computer's key is gone: every saved Mac needs pairing again");
    changeSavedMacs(list);
}

void StreamClient::disconnectFromMac() { disconnectFromMac("Looking for Macs on this network"); }

void StreamClient::disconnectFromMac(const std::string& status) {
    reconnect_.reset();
    away_->cancel();
    if (auto connection = core_->link.takeCurrent()) connection->cancel();
    tearDown(status, true);
}

// --- Follow-ups.

void StreamClient::windowList(const WindowList& list) {
    remoteSessionReady();
    homeSessionReady();

    auto displays = list.displays.value_or(std::vector<ToviDisplay>{});
    auto& features = core_->env.features;
    if (displays != state_.displays) {
        std::vector<std::uint32_t> displayIDs;
        for (const auto& display : displays) displayIDs.push_back(display.id);
        features.host->displaysListed(displayIDs);
    }
    publish(state_.displays, std::move(displays), "displays");
    publish(state_.desktopDisplay, list.desktopDisplay, "desktopDisplay");
    sessionHost_ = list.launchID;
    publish(state_.hostVersion, list.hostVersion, "hostVersion");
    publish(state_.hostFrameRateCeiling, list.frameRateCeiling.value_or(120), "hostFrameRateCeiling");
    publish(state_.hostProtocol, list.protocol, "hostProtocol");
    publish(state_.hostGestures, list.gestures, "hostGestures");
    publish(state_.hostClipboard, list.clipboard, "hostClipboard");
    features.sideChannels->hostClipboardChanged(list.clipboard);

    if (!sessionListed_) {
        sessionListed_ = true;
        features.path->moveToNetworkIfListed();
        features.path->followBestPath();
        features.path->moveHomeIfListed();
        FetchMenu fetch;
        auto token = core_->env.features.menus->takeToken();
        fetch.token = token ? *token : menuToken_++;
        sendRecord(K::fetchMenu, fetch);
    }
    const bool renamed = state_.macName != list.macName;
    publish(state_.macName, list.macName, "macName");
    if (renamed) loadWindowOrder();

    const auto previous = state_.active;
    publish(state_.windows, list.windows, "windows");
    publish(state_.active, list.active, "active");
    std::vector<std::uint32_t> ids;
    for (const auto& window : state_.windows) ids.push_back(window.id);
    auto sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    thumbnails_.prune([&sorted](std::uint32_t id) { return std::binary_search(sorted.begin(), sorted.end(), id); });

    if (resumeSource_) {
        auto source = *std::exchange(resumeSource_, std::nullopt);
        if (!std::holds_alternative<StreamSource::None>(state_.active.value)) return;
        if (auto id = source.windowID(); id && std::find(ids.begin(), ids.end(), *id) == ids.end())
            source = StreamSource::desktop();
        ++choicesSent_;
        sendRecord(K::selectSource, source);
        return;
    }
    automaticDesktop(previous);
}

void StreamClient::automaticDesktop(const StreamSource& previous) {
    if (!std::holds_alternative<StreamSource::None>(state_.active.value)) return;
    auto& main = *core_->env.main;
    if (main.now().count() - lastAutoDesktop_ <= 10) return;
    const auto windowID = previous.windowID();
    auto listed = [this](std::uint32_t id) {
        return std::any_of(state_.windows.begin(), state_.windows.end(), [id](const auto& w) { return w.id == id; });
    };
    if (!windowID) {
        lastAutoDesktop_ = main.now().count();
        ++choicesSent_;
        sendRecord(K::selectSource, StreamSource::desktop());
        return;
    }
    if (listed(*windowID)) return;
    // The shown window went away: choose the whole screen after a moment, unless anything changed.
    // The moment allows for the worst recent round trip, so a slow link's next list can arrive.
    const auto choices = choicesSent_;
    const double delay = 2.0 + static_cast<double>(lastRttMaxMs().value_or(0)) / 1000.0;
    std::weak_ptr<SessionCore> weak = core_;
    main.after(Seconds(delay), [weak, choices, id = *windowID, listed] {
        auto core = weak.lock();
        if (!core || !core->client) return;
        auto& client = *core->client;
        if (!client.state_.connected || client.choicesSent_ != choices ||
            !std::holds_alternative<StreamSource::None>(client.state_.active.value) || listed(id))
            return;
        client.lastAutoDesktop_ = core->env.main->now().count();
        ++client.choicesSent_;
        client.sendRecord(K::selectSource, StreamSource::desktop());
    });
}

void StreamClient::colorState(std::uint8_t state) {
    publish(state_.supportsFullColor, true, "supportsFullColor");
    publish(state_.fullColor, state == 1, "fullColor");
    if (state == 2) {
        publish(state_.colorError, std::optional<std::string>(fullColorFallback), "colorError");
        core_->env.features.sideChannels->fullColorRefused();
    }
}

void StreamClient::motionColor(std::uint8_t state) {
    publish(state_.supportsMotionColor, true, "supportsMotionColor");
    publish(state_.motionColor, state == 1, "motionColor");
    if (state == 2) publish(state_.colorError, std::optional<std::string>(motionColorFallback), "colorError");
}

void StreamClient::hdrState(std::uint8_t state) {
    publish(state_.supportsHDR, true, "supportsHDR");
    publish(state_.hdrEnabled, state == 1, "hdrEnabled");
    if (state == 2) publish(state_.colorError, std::optional<std::string>(hdrFallback), "colorError");
}

void StreamClient::requestColorBase() { send(K::toviColorDelta, {0x00}); }

void StreamClient::inputState(bool allowed) {
    core_->sender.gates().hostAllowsRemoteInput = allowed;
    publish(state_.hostAllowsRemoteInput, allowed, "hostAllowsRemoteInput");
    core_->env.features.host->inputState(allowed);
}

void StreamClient::goodbye(const Goodbye& goodbye) { goodbye_ = goodbye; }

void StreamClient::pongArrived(double uptime) { lastPongAt_ = std::max(lastPongAt_, uptime); }

void StreamClient::thumbnail(std::uint32_t windowID, const QImage& image) {
    thumbnails_.put(windowID, image);
    core_->env.features.host->thumbnail(windowID, image);
    emit picturesChanged();
}

void StreamClient::appIcon(const std::string& bundleID, const QImage& image) {
    icons_.put(bundleID, image);
    core_->env.features.host->appIcon(bundleID, image);
    emit picturesChanged();
}

// --- Readiness.

void StreamClient::awaitFirstList(const ConnectionRef& connection) {
    auto& main = *core_->env.main;
    if (firstListDeadline_) main.cancel(*firstListDeadline_);
    std::weak_ptr<SessionCore> weak = core_;
    std::weak_ptr<SessionConnection> watched = connection;
    firstListDeadline_ = main.after(Seconds(10), [weak, watched] {
        auto core = weak.lock();
        auto connection = watched.lock();
        if (!core || !core->client || !connection) return;
        core->client->firstListDeadline_.reset();
        if (core->link.current() != connection || core->client->state_.connected) return;
        core->client->connectionLost(connection, std::nullopt, SessionEnd::noWindowList);
        connection->cancel();
    });
}

void StreamClient::homeSessionReady() {
    if (!session_ || !session_->route.isHome() || state_.connected || !session_->home) return;
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));
    noteSessionConnected();
    markConnected(hostName_);
}

void StreamClient::filesOnlyReady() {
    if (!session_ || session_->why != DialReason::files) return;
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));
    publish(state_.connected, true, "connected");
    publish(state_.connectedAt, QDateTime::currentDateTime(), "connectedAt");
    publishStatus("已連線傳檔");
}

void StreamClient::markConnected(const std::string& name) {
    reconnect_.reset();
    pinRefusedRows_.clear();
    publish(state_.connected, true, "connected");
    publish(state_.connectedAt, QDateTime::currentDateTime(), "connectedAt");
    publishStatus("Connected to " + name);
    auto& path = *core_->env.features.path;
    path.updateDiscovery();
    path.moveToNetworkIfListed();
    path.followBestPath();
}

// --- The end of a session.

void StreamClient::connectionLost(const ConnectionRef& connection, std::optional<NetworkError> error,
                                  std::optional<SessionEnd> end) {
    // An old connection behind a fence only ends its fence. Only the current connection ends the
    // session, and a plain network loss first tries to carry it on over another path.
    if (!connection || mover_->oldConnectionEnded(connection)) return;
    if (core_->link.current() != connection || mover_->record().sessionDead) return;
    if (!end && follower_->rescue(connection)) return;
    if (!core_->link.takeCurrent(connection)) return;
    sessionEnded(std::move(error), end);
}

namespace {

// The line for a refusal the Mac repeats on every dial: a host that offers only another TLS version,
// or serves no protocol name this computer speaks, is another version of Velnor Tovi.
std::optional<std::string> repeatedRefusal(const std::optional<NetworkError>& error, const std::optional<Goodbye>& goodbye,
                                           const std::string& name) {
    if (goodbye || !error || error->domain != NetworkError::Domain::tls) return std::nullopt;
    if (error->code != TLSStatus::peerProtocolVersion && error->code != TLSStatus::negotiation) return std::nullopt;
    return name + " runs an older Velnor Tovi. Update Velnor Tovi on the Mac to connect.";
}

} // namespace

void StreamClient::sessionEnded(std::optional<NetworkError> error, std::optional<SessionEnd> end) {
    auto goodbye = std::exchange(goodbye_, std::nullopt);
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));
    const auto* saved = session_ ? HomeDialing::savedMac(savedMacs_, session_->macID) : nullptr;
    const std::string name = saved ? HomeDialing::shownName(savedMacs_, *saved) : hostName_;
    const bool filesOnly = session_ && session_->why == DialReason::files;
    auto keepRecord = [&](bool remoteAllowed, bool afterQuit) {
        if (filesOnly) return reconnect_.reset();
        reconnect_ = Reconnect{session_ ? session_->macID : std::nullopt,
                               session_ ? session_->bonjourName : std::nullopt, name,
                               core_->env.main->now().count(), remoteAllowed, afterQuit};
        reconnect_->pathAtLoss = follower_->pathSignature();
        const auto& bonjour = reconnect_->bonjourName;
        reconnect_->rememberedDirect =
            bonjour && std::find(directWirelessMacs_.begin(), directWirelessMacs_.end(), *bonjour) != directWirelessMacs_.end();
        keptForReconnect();
    };

    if (goodbye && !GoodbyePolicy::isKnownReason(goodbye->reason)) {
        const auto outcome = GoodbyePolicy::outcome(goodbye, name, deviceWord, saved != nullptr);
        const bool wasConnected = state_.connected;
        const auto session = session_;
        tearDown(outcome.text, wasConnected);
        publish(state_.notice, std::optional<Notice>(Notice{outcome.text, outcome.storeLink}), "notice");
        session_ = session;
        if (outcome.reconnect) keepRecord(outcome.remoteAllowed, false);
        else reconnect_.reset();
        session_.reset();
        core_->env.features.path->updateDiscovery();
        return;
    }
    // An away session that never listed its windows failed as its dial would have.
    if (awaySessionFailed(error, end, goodbye)) return;
    if (homeSessionEnded(error, goodbye ? std::optional<std::string>(goodbye->reason) : std::nullopt)) return;
    // A handshake refused for the TLS version or the protocol name is refused the same way every
    // time: its own line, and re-dials at the reconnect rules' spacing with the refused dial
    // counted as the first, never a fresh record dialled again at once.
    if (const auto refusal = repeatedRefusal(error, goodbye, name); refusal && session_ && session_->route.isHome()) {
        const auto ended = session_;
        const bool again = reconnect_ && !state_.connected;
        tearDown(*refusal, !again);
        session_ = ended;
        if (!again) keepRecord(true, false);
        session_.reset();
        if (reconnect_) reconnect_->refusal = *refusal;
        core_->env.features.path->updateDiscovery();
        if (again) automaticDialEnded(ended);
        return;
    }
    if (!state_.connected && !goodbye && reconnect_ && session_ && session_->route.isHome()) {
        const auto ended = session_;
        tearDown(state_.status, false);
        automaticDialEnded(ended);
        return;
    }
    const auto outcome = GoodbyePolicy::outcome(goodbye, name, deviceWord, saved != nullptr);
    if (goodbye && goodbye->reason == Goodbye::removed && saved) revokeIfKeyMatches(*saved);
    const auto session = session_;
    tearDown(outcome.text, true);
    session_ = session;
    if (outcome.reconnect) keepRecord(outcome.remoteAllowed, goodbye && goodbye->reason == Goodbye::quit);
    else reconnect_.reset();
    session_.reset();
    core_->env.features.path->updateDiscovery();
}

bool StreamClient::homeSessionEnded(const std::optional<NetworkError>& error, const std::optional<std::string>& goodbye) {
    if (!session_ || !session_->route.isHome() || !session_->home) return false;
    const auto& trust = *session_->home;
    std::optional<std::int32_t> status;
    if (error && error->domain == NetworkError::Domain::tls) status = error->code;
    const bool keyRefused = status == TLSStatus::peerBadCertificate || status == TLSStatus::peerCertificateUnknown;
    const bool saved = std::holds_alternative<DiscoveryPolicy::HomeTrust::Saved>(trust.value);
    const auto* mac = HomeDialing::savedMac(savedMacs_, session_->macID);
    const std::string name = mac ? HomeDialing::shownName(savedMacs_, *mac) : hostName_;
    auto end = [&](const std::string& line) {
        reconnect_.reset();
        tearDown(line, true);
        core_->env.features.path->updateDiscovery();
        return true;
    };
    const bool revoked = goodbye ? *goodbye == Goodbye::removed : (saved && keyRefused);
    const bool pairingNeeded = goodbye ? *goodbye == Goodbye::pairingRequired : (!saved && keyRefused);
    if (revoked) {
        if (mac) revokeIfKeyMatches(*mac);
        return end(name + " removed this " + deviceWord + ". Tap it to pair again.");
    }
    if (pairingNeeded) return end(name + " now asks devices to pair. Tap it to pair this " + deviceWord + ".");
    if (!goodbye && saved && status == TLSStatus::badCertificate) {
        // The Mac shows another key than the one this device paired with.
        const bool decodes = mac && Base64URL::decode(mac->fingerprint).value_or(Bytes{}).size() == 32;
        if (!decodes)
            return end("This isn\u2019t the " + name + " this " + deviceWord +
                       " paired with. If Velnor Tovi was set up again on it, forget it here and pair again.");
        std::vector<std::string> tried;
        if (const auto& row = session_->row) {
            tried.push_back(row->id);
            tried.insert(tried.end(), row->tried.begin(), row->tried.end());
        }
        const std::string macID = mac->macID;
        const auto next = DiscoveryPolicy::nextPinnedRow(macID, tried, MacRows::homeRows(live_->macs));
        const auto listed = next ? std::find_if(live_->macs.begin(), live_->macs.end(),
                                                [&](const FoundMac& row) { return row.id() == *next; })
                                 : live_->macs.end();
        if (listed != live_->macs.end()) {
            // Another listed row of the same Mac may reach the Mac that holds the paired key.
            const FoundMac row = *listed;
            const auto trustNext = DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode(mac->fingerprint));
            const HomeRow homeRow{row.id(), row.macID.has_value(), tried, session_->row && session_->row->tapped};
            tearDown(state_.status, false);
            if (!row.endpoint) return true;
            if (auto cable = HomeDialing::wiredDial(row))
                connect(cable->endpoint, row.name, false, macID, row.endpoint, trustNext, homeRow);
            else
                connect(*row.endpoint, row.name, row.route == FoundMac::Route::direct, macID, std::nullopt, trustNext,
                        homeRow);
            return true;
        }
        auto setAside = [this](const std::vector<std::string>& rows) {
            if (pairing_) pairing_->pinRefused(rows); // the window's pairing flows learn it too
            else pinRefusedRows_.insert(rows.begin(), rows.end());
        };
        // An automatic dial of a row matched by name only: that row is set aside, so the re-dial
        // does not reach the wrong-key machine again, and the end goes on like any other loss.
        if (!next && session_->row && !session_->row->tagNamed && !session_->row->tapped) {
            setAside(tried);
            return false;
        }
        std::vector<std::string> nameOnly;
        for (const auto& id : tried) {
            const auto row = std::find_if(live_->macs.begin(), live_->macs.end(),
                                          [&](const FoundMac& m) { return m.id() == id; });
            if (row != live_->macs.end() && !row->macID) nameOnly.push_back(id);
        }
        if (!nameOnly.empty()) setAside(nameOnly);
        markNewKey(macID);
        return end(name + " has a new key since this " + deviceWord + " paired. Tap it to pair again.");
    }
    return false;
}

void StreamClient::tearDown(const std::string& status, bool restartSearch) {
    if (auto connection = core_->link.takeCurrent()) connection->cancel();
    mover_->abandonMove();
    mover_->resetPath();
    mover_->resetHomeMove();
    if (firstListDeadline_) core_->env.main->cancel(*std::exchange(firstListDeadline_, std::nullopt));
    session_.reset();
    goodbye_.reset();
    sessionListed_ = false;
    sessionHost_.reset();
    resumeSource_.reset();
    lastAutoDesktop_ = -1e18;
    auto& gates = core_->sender.gates();
    gates.filesOnly = false;
    gates.hostAllowsRemoteInput = true;
    std::weak_ptr<SessionCore> weak = core_;
    // The display view forgets its parameter sets, colour base and shown picture and waits for a
    // key frame, so nothing of this session shows in the next one: the view on this thread, the
    // path's own state on the network queue it belongs to.
    core_->video.clearDisplay();
    core_->env.network->post([weak] {
        if (auto core = weak.lock()) core->video.reset();
    });
    liveTornDown();
    forgetViewport();
    thumbnails_.clear();
    icons_.clear();
    apps_.clear();
    hostSettings_.reset();
    auto& features = core_->env.features;
    features.host->tornDown();
    features.settings->tornDown();
    features.menus->tornDown();
    features.sideChannels->tornDown();
    // An ask over the stream ends with the stream; a code the Mac shows stays for the person.
    if (pairing_) pairing_->flows().endOverlayAsk(false);

    publish(state_.connected, false, "connected");
    publish(state_.connectedAt, QDateTime(), "connectedAt");
    publish(state_.connectedDirectly, false, "connectedDirectly");
    publish(state_.route, std::optional<DiscoveryPolicy::Method>{}, "route");
    publish(state_.hostAllowsRemoteInput, true, "hostAllowsRemoteInput");
    publish(state_.hostVersion, std::optional<std::string>{}, "hostVersion");
    publish(state_.hostProtocol, std::optional<std::int64_t>{}, "hostProtocol");
    publish(state_.hostFrameRateCeiling, std::int64_t{120}, "hostFrameRateCeiling");
    publish(state_.hostGestures, std::optional<std::int64_t>{}, "hostGestures");
    publish(state_.hostClipboard, std::optional<std::int64_t>{}, "hostClipboard");
    publish(state_.windows, std::vector<WindowInfo>{}, "windows");
    publish(state_.active, StreamSource::none(), "active");
    publish(state_.displays, std::vector<ToviDisplay>{}, "displays");
    publish(state_.desktopDisplay, std::optional<std::uint32_t>{}, "desktopDisplay");
    publish(state_.supportsFullColor, false, "supportsFullColor");
    publish(state_.fullColor, false, "fullColor");
    publish(state_.supportsMotionColor, false, "supportsMotionColor");
    publish(state_.motionColor, false, "motionColor");
    publish(state_.supportsHDR, false, "supportsHDR");
    publish(state_.hdrEnabled, false, "hdrEnabled");
    publish(state_.colorError, std::optional<std::string>{}, "colorError");
    publish(state_.notice, std::optional<Notice>{}, "notice");
    publish(state_.macName, std::string(), "macName");
    publish(state_.overCable, false, "overCable");
    publish(state_.videoSize, QSize(0, 0), "videoSize");
    publish(state_.actualPixels, false, "actualPixels");
    publish(state_.canvasZoom, 1.0, "canvasZoom");
    if (restartSearch) features.path->restartSearch();
    publishStatus(status);
}

} // namespace tovi
