/*
 * Runs the host's side of one client connection. start admits or refuses the peer and sets up the
 * timed faults; received cuts incoming bytes into messages, and handle records them and passes
 * each to the part that acts on it. The first hello leads to greeted, which sends the opening
 * state. Messages built here leave through send, which drops them once the session has ended, gone
 * silent or lost its link. end and closed release the timers, channels and link, and ended_ keeps
 * late callbacks from doing more.
 */
#include "testhost/HostSession.h"

#include <algorithm>
#include <cmath>

#include "testhost/HostCall.h"
#include "testhost/HostDesktop.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/Hello.h"
#include "tovi/host/settings/ClipboardHostPolicy.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/session/KindRecords.h"
#include "tovi/settings/HostSettingsChange.h"
#include "tovi/session/OrrelProtocol.h"
#include "tovi/session/PressMenuItem.h"
#include "tovi/session/SafeText.h"
#include "tovi/session/WindowList.h"

namespace tovi::testhost {
namespace {

constexpr std::int64_t defaultBitrate = 8'000'000;

} // namespace

// weak_from_this works only once a shared_ptr owns the object, and the callbacks here depend on
// it. So a session is made through this function, and its timed work waits for start.
std::shared_ptr<HostSession> HostSession::make(const HostContext& context, std::shared_ptr<ByteLink> link,
                                               PeerInfo peer) {
    return std::shared_ptr<HostSession>(new HostSession(context, std::move(link), std::move(peer)));
}

// The reader refuses payloads above the client limit, which received turns into the end of the
// session. The functions given to desktop_ and controls_ hold a plain this; both are members and
// do not outlive the session.
HostSession::HostSession(const HostContext& context, std::shared_ptr<ByteLink> link, PeerInfo peer)
    : context_(context), link_(std::move(link)), peer_(std::move(peer)),
      reader_(MessageReader::Limit::of(StreamMessage::maxClientPayload)),
      desktop_(context.options.width, context.options.height,
               [this](StreamMessageKind kind, Bytes payload) { send(kind, std::move(payload)); }),
      controls_(controlHooks()) {
    settings_.maxFPS = context_.options.fps;
    settings_.bitrate = defaultBitrate;
    settings_.captureScale = 1.0;
    settings_.prioritizeSpeed = true;
    settings_.virtualDisplay = false;
    settings_.directWireless = false;
    profile_ = context_.options.video;
    // Decided once, by the protocol name agreed in the handshake. Such a session is not greeted:
    // handle passes on only file packets and pings.
    filesOnly_ = peer_.alpn == RemoteTLS::filesALPN;
}

// After closed there is nothing left to cancel here: the list is empty and soundTimer_ is 0. This
// covers a session that is let go without it.
HostSession::~HostSession() {
    for (const auto id : timers_) context_.queue->cancel(id);
    if (soundTimer_) context_.queue->cancel(soundTimer_);
}

void HostSession::start() {
    const auto& o = context_.options;
    const auto who = "connection " + std::to_string(peer_.connection);
    // With no admits function set, nobody is admitted. The refusal comes before the timers and
    // without waiting for a hello, so a refused device meets none of the scripted faults.
    if (!context_.admits || !context_.admits(peer_.fingerprint)) {
        context_.print(who + ": refused, the device has not paired");
        sayGoodbye(Goodbye{std::string(Goodbye::pairingRequired), "Pair this device with the Mac first.", {}, {}});
        return;
    }
    // Only a time above zero is set up here and counts from the start of the session. A goodbye
    // without a time is sent by greeted, in place of the window list.
    if (o.goodbye && o.goodbyeAfter > 0) {
        at(o.goodbyeAfter,
           [](HostSession& s) { s.sayGoodbye(s.scriptedGoodbye()); });
    }
    at(o.silentAfter, [who](HostSession& s) {
        s.context_.print(who + ": going silent");
        // Silence concerns only what is sent: messages still arrive, are recorded and change the
        // state.
        s.silent_ = true;
    });
    at(o.dropAfter, [who](HostSession& s) {
        s.context_.print(who + ": dropping the connection");
        s.end(true);
    });
    at(o.malformedAfter, [](HostSession& s) { s.sendMalformed(); });
    at(o.oversizedAfter, [](HostSession& s) { s.sendOversized(); });
    if (o.behindAfter) {
        at(o.behindAfter, [who](HostSession& s) {
            s.context_.print(who + ": the link is behind");
            s.behind_ = true;
            s.sendSettings(std::nullopt);
        });
        // The clear report is timed from the same start as the first: behind after 5 seconds for 2
        // means a report at 5 and another at 7.
        at(*o.behindAfter + o.behindFor, [who](HostSession& s) {
            s.context_.print(who + ": the link keeps up again");
            s.behind_ = false;
            s.sendSettings(std::nullopt);
        });
    }
    // A files-only connection has no greeting to wait for: the host's capabilities come first, and
    // the client answers them with its own.
    if (filesOnly_) send(StreamMessageKind::toviFile, ToviFileChannelPacket::ready().encoded());
    play(true);
}

void HostSession::desktopChanged() {
    // Done before the list is sent, so that it does not name a vanished window as the active one.
    if (const auto id = active_.windowID(); id && !desktop_.window(*id)) active_ = StreamSource::desktop();
    sendWindowList();
    applyPicture();
}

void HostSession::received(ByteView bytes) {
    if (ended_) return;
    // One call can bring several messages, and an early one may end the session. The test inside
    // keeps the rest of the same bytes from being handled after that.
    const bool ok = reader_.feed(bytes, [this](const MessageReader::Message& message) {
        if (!ended_) handle(message);
    });
    // A payload over the limit is written to the record and printed, and then the connection is
    // dropped without a goodbye. The header is read before end, while the session is still whole.
    if (!ok && !ended_) {
        if (context_.record) {
            const auto& header = *reader_.refused();
            context_.record->writeError(peer_.connection,
                                        "a client payload above " + std::to_string(StreamMessage::maxClientPayload) +
                                            " bytes",
                                        rawValue(header.kind), header, context_.wallClock());
        }
        context_.print("connection " + std::to_string(peer_.connection) + ": refused a " +
                       std::string(name(reader_.refused()->kind)) + " message of " +
                       std::to_string(reader_.refused()->payloadLength) + " bytes");
        end(true);
    }
}

// Releases what the session holds without telling the link to finish or drop; end does that with a
// copy of its own. A second call finds the channels empty and no timers left.
void HostSession::closed() {
    files_.reset();
    if (folder_) folder_->stop();
    folder_.reset();
    watching_.reset();
    if (soundTimer_) context_.queue->cancel(soundTimer_);
    // Zero stands for no timer, which the destructor tests as well.
    soundTimer_ = 0;
    if (context_.pasteboard) context_.pasteboard->unsubscribe(peer_.connection);
    for (const auto id : timers_) context_.queue->cancel(id);
    timers_.clear();
    ended_ = true;
    link_.reset();
}

void HostSession::stopping() {
    if (ended_) return;
    // A client that has not said hello gets no goodbye, only the end of the connection.
    if (!greeted_) return end(false);
    sayGoodbye(Goodbye{std::string(Goodbye::quit), {}, {}, {}});
}

void HostSession::end(bool abruptly) {
    if (ended_) return;
    // closed lets go of link_, so a copy is kept for the last call. By the time the link is told
    // to stop, ended_ is set, and anything it calls back into finds the session over.
    auto link = link_;
    closed();
    if (!link) return;
    // A goodbye takes the finish path; scripted drops and refused messages take the other.
    if (abruptly) {
        link->drop();
    } else {
        link->finish();
    }
}

void HostSession::handle(const MessageReader::Message& message) {
    if (!kindInfo(message.header.kind).fromClient()) {
        // Recorded as a breach and otherwise ignored, as a Mac would.
        if (context_.record) {
            context_.record->writeError(peer_.connection,
                                        "a client does not send " + std::string(name(message.header.kind)),
                                        message.kindByte, message.header, context_.wallClock());
        }
        return;
    }
    // Recorded before anything acts on it, so the record also holds kinds that the switch ignores
    // and those a files-only session passes over.
    if (context_.record) {
        context_.record->write(peer_.connection, message.kindByte, message.header, message.payload,
                               context_.wallClock());
    }
    const auto payload = message.payload;
    using K = StreamMessageKind;
    if (filesOnly_ && message.header.kind != K::toviFile && message.header.kind != K::ping) return; // recorded only
    switch (message.header.kind) {
    case K::hello:
        // Only the first hello counts. One that cannot be decoded, or whose device name comes out
        // empty, still greets the client; deviceName_ then keeps its earlier value.
        if (!greeted_) {
            const auto hello = KindRecords::fromClient<K::hello>(payload);
            if (hello && hello->device) {
                if (auto name = SafeText::label(*hello->device, SafeText::labelLimit); !name.empty())
                    deviceName_ = name;
            }
            context_.print("connection " + std::to_string(peer_.connection) + ": hello from " + deviceName_);
            greeted();
        }
        break;
    case K::ping: {
        // With too much waiting to go out, pings are left unanswered. answer tests this again,
        // because the queue may fill up while a delayed pong waits.
        if (link_ && link_->queuedBytes() > maxQueuedBytes) break; // not even kept for later
        // The payload is only a view of the received bytes, so the echo needs a copy that lasts
        // until a delayed pong is sent.
        Bytes echo(payload.begin(), payload.end());
        if (context_.options.pongDelay > 0) {
            // Not kept for cancelling: the pong holds the session weakly and checks that it still runs.
            std::weak_ptr<HostSession> weak = weak_from_this();
            context_.queue->after(Seconds(context_.options.pongDelay), [weak, echo]() mutable {
                if (auto self = weak.lock(); self && !self->ended_) self->answer(K::pong, std::move(echo));
            });
        } else {
            answer(K::pong, std::move(echo));
        }
        break;
    }
    case K::toviFile:
        receiveFiles(payload);
        break;
    case K::clipboard:
        receiveClipboard(payload);
        break;
    case K::toviClipboardImage:
        receiveClipboardImage(payload);
        break;
    case K::toviAudioState:
        // State requests are one byte, 0 or 1. Other lengths and values are passed over without an
        // answer, here and in the microphone, HDR, motion and colour cases.
        if (payload.size() == 1 && payload[0] <= 1) listen(payload[0] == 1);
        break;
    case K::toviMicState:
        if (payload.size() == 1 && payload[0] <= 1) sendMicState(payload[0] == 1);
        break;
    case K::toviMicPCM:
        keepMicrophone(payload);
        break;
    case K::toviHDRState:
        // The client only asks for HDR; which transfer it gets comes from the options.
        if (payload.size() == 1 && payload[0] <= 1) requestMode(context_.options.hdr, payload[0] == 1);
        break;
    case K::toviMotionColor:
        if (payload.size() == 1 && payload[0] <= 1) requestMode(StreamProfile::main444, payload[0] == 1);
        break;
    case K::toviColorState:
        if (payload.size() == 1 && payload[0] <= 1) requestFullColor(payload[0] == 1);
        break;
    case K::toviKeyframe:
        if (watching_) watching_->requestKeyframe();
        break;
    case K::toviFileBrowser:
        if (folder_) folder_->handle(payload);
        break;
    case K::selectSource:
        if (const auto source = KindRecords::fromClient<K::selectSource>(payload)) {
            const auto id = source->windowID();
            if (id && !desktop_.window(*id)) break; // no such window: the source stays
            active_ = *source;
            sendWindowList();
            applyPicture();
        }
        break;
    case K::viewport:
        if (const auto viewport = KindRecords::fromClient<K::viewport>(payload)) {
            viewport_ = *viewport;
            applyPicture();
        }
        break;
    case K::launchApp:
        // The window list and picture follow only if the desktop accepts the request. Window
        // commands and display switches below work the same way.
        if (const auto request = KindRecords::fromClient<K::launchApp>(payload); request && desktop_.launch(*request))
            desktopChanged();
        break;
    case K::windowCommand:
        if (const auto command = KindRecords::fromClient<K::windowCommand>(payload); command && desktop_.command(*command))
            desktopChanged();
        break;
    case K::toviDisplay:
        if (const auto id = KindRecords::fromClient<K::toviDisplay>(payload); id && desktop_.showDisplay(*id, controls_.displays()))
            desktopChanged();
        break;
    case K::toviResolution:
        controls_.resolution(payload, desktop_.desktopDisplay());
        break;
    case K::toviVirtualScreens:
        controls_.virtualScreens(payload);
        break;
    case K::toviHostAction:
        controls_.hostAction(payload);
        break;
    case K::toviDisplayOverview:
        controls_.overview(payload);
        break;
    case K::toviPrivacyScreen:
        controls_.privacyScreen(payload);
        break;
    case K::toviHostMute:
        controls_.hostMute(payload);
        break;
    case K::toviAnnotations:
        // The echo goes out only if the packet was decoded and annotations_ had something to
        // return.
        if (const auto packet = KindRecords::fromClient<K::toviAnnotations>(payload))
            if (const auto echo = annotations_.fromClient(*packet)) send(K::toviAnnotations, Wire::encode(*echo));
        break;
    case K::input:
        if (const auto event = KindRecords::fromClient<K::input>(payload)) desktop_.input(*event);
        break;
    case K::fetchMenu:
        if (const auto fetch = KindRecords::fromClient<K::fetchMenu>(payload))
            answer(K::macMenu, Wire::encode(HostDesktop::answer(*fetch, menuVersion_)));
        break;
    case K::pressMenuItem:
        if (const auto press = KindRecords::fromClient<K::pressMenuItem>(payload)) {
            answer(K::macMenu, Wire::encode(HostDesktop::answer(*press, menuVersion_)));
        }
        break;
    case K::changeSettings:
        if (const auto change = KindRecords::fromClient<K::changeSettings>(payload)) {
            using M = HostOptions::SettingsMode;
            // Ignore neither applies nor reports. Refuse reports the unchanged settings with the
            // client's token, so the client can tell which request was turned down.
            if (context_.options.settingsMode == M::ignore) break;
            if (context_.options.settingsMode == M::refuse) {
                sendSettings(change->token);
                break;
            }
            settings_ = change->applied(settings_);
            // Limited after the change is applied, so the report shows the values in force: a
            // request for 500 frames a second comes back as 240.
            settings_.maxFPS = std::clamp<std::int64_t>(settings_.maxFPS, 1, 240);
            settings_.bitrate = std::clamp<std::int64_t>(settings_.bitrate, 100'000, 200'000'000);
            // Comes before the report because sendSettings describes the running stream from
            // picture_.
            applyPicture();
            sendSettings(change->token);
        }
        break;
    default:
        break; // recorded only
    }
}

void HostSession::greeted() {
    // Set first, since stopping decides by it whether a goodbye is due.
    greeted_ = true;
    const auto& o = context_.options;
    if (o.goodbye && o.goodbyeAfter <= 0) return sayGoodbye(scriptedGoodbye());
    sendWindowList();
    // Connection 1 gets the first description. Later ones get the other, if there is one, and fall
    // back to the first if not.
    const auto& macInfo =
        peer_.connection > 1 && !context_.laterMacInfo.empty() ? context_.laterMacInfo : context_.macInfo;
    if (!macInfo.empty()) send(StreamMessageKind::macInfo, macInfo);
    desktop_.introduce();
    applyPicture();
    sendSettings(std::nullopt);
    // Tells the client which modes the stream begins with. At most one of the two states is 1,
    // because profile_ holds a single profile.
    const bool hdr = profile_ == StreamProfile::main10PQ || profile_ == StreamProfile::main10HLG;
    sendModeStates(hdr ? 1 : 0, profile_ == StreamProfile::main444 ? 1 : 0);
    send(StreamMessageKind::toviFile, ToviFileChannelPacket::ready().encoded());
    // The Mac can exchange clipboard pictures.
    if (context_.pasteboard) send(StreamMessageKind::toviClipboardImage, {});
    // The Mac offers its sound and its virtual input for the device microphone.
    send(StreamMessageKind::toviAudioState, Bytes{static_cast<std::uint8_t>(o.noSound ? 2 : 1)});
    sendMicState(false);
    controls_.introduce();
    play(false);
    if (o.menuVersionEvery) {
        at(o.menuVersionEvery, [](HostSession& s) { s.changeMenus(); });
    }
    if (o.servedFolder) startBrowser(*o.servedFolder);
}

// The session owns folder_, so its callbacks hold the session weakly; a strong reference would
// keep both alive for good. Once the session or its link is gone, the backlog reads as 0.
void HostSession::startBrowser(const std::string& folder) {
    std::weak_ptr<HostSession> weak = weak_from_this();
    ServedFolder::Link link;
    link.send = [weak](Bytes payload) {
        if (const auto self = weak.lock()) self->send(StreamMessageKind::toviFileBrowser, std::move(payload));
    };
    link.backlog = [weak]() -> std::size_t {
        const auto self = weak.lock();
        return self && self->link_ ? self->link_->queuedBytes() : 0;
    };
    link.say = [weak](const std::string& line) {
        if (const auto self = weak.lock()) self->context_.print("connection " + std::to_string(self->peer_.connection) + ": " + line);
    };
    // Parsing has already refused unknown modes, so normal is only a fallback for options filled
    // in another way.
    folder_ = std::make_shared<ServedFolder>(folder, browserMode(context_.options.browserMode).value_or(BrowserMode::normal),
                                             *context_.queue, std::move(link));
    // Announced after folder_ is set, because handle passes browser messages on only when it is.
    folder_->announce();
}

// Sends a menu that nobody asked for, using an empty fetch, and then sets the next timer itself.
// The version is raised first, so the menu carries the new number.
void HostSession::changeMenus() {
    ++menuVersion_;
    context_.print("connection " + std::to_string(peer_.connection) + ": menus now at version " +
                   std::to_string(menuVersion_));
    send(StreamMessageKind::macMenu, Wire::encode(HostDesktop::answer(FetchMenu{}, menuVersion_)));
    at(context_.options.menuVersionEvery, [](HostSession& s) { s.changeMenus(); });
}

void HostSession::receiveFiles(ByteView payload) {
    auto packet = ToviFileChannelPacket::decode(payload);
    if (!packet) return;
    // Before the client's first ready there is no channel, and other packets are dropped.
    if (packet->kind != ToviFilePacketKind::ready) {
        if (files_) files_->receive(*packet);
        return;
    }
    // The client's capabilities: a channel for this connection, replacing an earlier one.
    if (files_) files_->finish("連線已切換", false);
    std::weak_ptr<HostSession> weak = weak_from_this();
    files_ = std::make_unique<ToviFileChannel>(
        deviceName_, packet->supportsChat.value_or(false), packet->supportsFolders.value_or(false),
        packet->supportsBatches.value_or(false), false, [weak](const ToviFileChannelPacket& out) {
            if (const auto self = weak.lock()) self->send(StreamMessageKind::toviFile, out.encoded());
        });
    files_->setCallFactory(HostCall::factory(*context_.queue, [weak](const std::string& line) {
        if (const auto self = weak.lock()) self->context_.print("connection " + std::to_string(self->peer_.connection) + ": " + line);
    }));
    // Called when the channel changes; only a new offer needs a decision. It is accepted at once,
    // or cancelled when there is no folder to receive into.
    files_->setChangeHandler([this] {
        if (files_->state().phase != ToviFileChannel::Phase::offered) return;
        std::error_code failure;
        if (context_.receivedFolder.empty() ||
            (std::filesystem::create_directories(context_.receivedFolder, failure), failure)) {
            files_->cancel("This Mac takes no files.");
            return;
        }
        context_.print("connection " + std::to_string(peer_.connection) + ": receiving " + files_->state().name + " into " +
                       context_.receivedFolder);
        files_->accept(context_.receivedFolder);
    });
    // Made last, when the client's capabilities are known and the handlers are in place. A further
    // ready builds a new channel and offers the same items again.
    if (!context_.options.offers.empty()) offer(context_.options.offers);
}

void HostSession::offer(const std::vector<std::string>& paths) {
    if (!files_) {
        context_.print("connection " + std::to_string(peer_.connection) + ": no file channel to offer on");
        return;
    }
    context_.print("connection " + std::to_string(peer_.connection) + ": offering " + std::to_string(paths.size()) +
                   " item(s)");
    if (paths.size() == 1) return files_->offer(ToviFileChannel::Path(paths[0]));
    files_->offer(std::vector<ToviFileChannel::Path>(paths.begin(), paths.end()));
}

// For replies that a client can ask for as fast as it likes. Above the queue limit they are
// dropped, so a client that asks but does not read cannot make the queue grow through them; send
// has no such limit.
void HostSession::answer(StreamMessageKind kind, Bytes payload) {
    if (link_ && link_->queuedBytes() > maxQueuedBytes) return;
    send(kind, std::move(payload));
}

void HostSession::send(StreamMessageKind kind, Bytes payload, bool isKeyframe) {
    // Callers need not check first: once the session is over or silent, this does nothing and
    // reports nothing.
    if (ended_ || silent_ || !link_) return;
    StreamMessage message{kind, context_.wallClock(), isKeyframe, std::move(payload)};
    auto frame = message.serialized();
    if (frame.empty()) {
        context_.print("connection " + std::to_string(peer_.connection) + ": a message too large to frame was dropped");
        return;
    }
    link_->write(std::move(frame));
}

void HostSession::sendWindowList() {
    // The full state goes out each time, not the difference, so the client can replace what it
    // had.
    WindowList list;
    list.displays = controls_.displays();
    list.desktopDisplay = desktop_.desktopDisplay();
    list.frameRateCeiling = 240;
    list.macName = context_.options.macName;
    list.windows = desktop_.windows();
    list.active = active_;
    list.launchID = context_.launchID;
    list.hostVersion = "1.0 (test host)";
    list.protocol = OrrelProtocol::current;
    list.gestures = 1;
    list.clipboard = 1;
    send(StreamMessageKind::windowList, Wire::encode(list));
}

// Runs while the constructor is still setting up members. It only stores the functions and calls
// none, so they do not touch a member that is not ready.
SessionControls::Hooks HostSession::controlHooks() {
    SessionControls::Hooks hooks;
    hooks.send = [this](StreamMessageKind kind, Bytes payload) { send(kind, std::move(payload)); };
    hooks.displaysChanged = [this](std::optional<std::uint32_t> show) {
        // A screen that went was perhaps the one streamed: back to the main display.
        if (!controls_.knows(desktop_.desktopDisplay())) desktop_.showDisplay(HostDesktop::mainDisplay, controls_.displays());
        // Comes after the fallback, so a screen that was asked for wins over the main display.
        if (show) desktop_.showDisplay(*show, controls_.displays());
        desktopChanged();
    };
    hooks.powerOff = [this](const std::string& why) {
        context_.print("connection " + std::to_string(peer_.connection) + ": " + why + ", the session ends");
        // The answer goes out first; the Mac then drops off the network.
        at(0.3, [](HostSession& s) { s.end(true); });
    };
    hooks.print = [this](const std::string& line) {
        context_.print("connection " + std::to_string(peer_.connection) + ": " + line);
    };
    return hooks;
}

// answering carries the token of the change being answered; it is empty for reports sent unasked,
// such as the one after the hello.
void HostSession::sendSettings(std::optional<std::int64_t> answering) {
    HostSettingsState state;
    state.settings = settings_;
    state.persistent = false;
    state.virtualDisplayAvailable = false;
    state.softwareEncoder = true;
    // The stream part is left out while there is no picture or no source. Its rate is given in
    // whole megabits: 8000000 becomes 8.
    if (const auto& picture = picture_; picture && active_ != StreamSource::none()) {
        state.stream = RunningStream{picture->width, picture->height, picture->fps,
                                     std::llround(static_cast<double>(picture->bitrate) / 1e6), false};
    }
    state.answering = answering;
    if (behind_) {
        // Behind at the current rate, with a lower preset suggested.
        LinkReport link;
        link.state = std::string(LinkReport::behind);
        link.bitrate = settings_.bitrate;
        link.suggestedBitrate = 4'000'000;
        link.suggestedCaptureScale = 1.0;
        state.link = link;
    }
    if (const auto& away = context_.options.awayQuality) {
        // Home: high quality at twice the size; away: the power-saving preset at the standard size.
        state.away = AwayQuality{25'000'000, 2.0, 8'000'000, 1.0, true, *away == "away"};
    }
    send(StreamMessageKind::hostSettings, Wire::encode(state));
}

void HostSession::sayGoodbye(Goodbye goodbye) {
    context_.print("connection " + std::to_string(peer_.connection) + ": goodbye, " + goodbye.reason);
    // Has to come before end, after which send drops everything. In a silent session the goodbye
    // is lost but the connection still closes.
    send(StreamMessageKind::goodbye, Wire::encode(goodbye));
    end(false);
}

// Only the JSON is cut short, after the colon; the message around it is framed as usual.
void HostSession::sendMalformed() {
    context_.print("connection " + std::to_string(peer_.connection) + ": sending a window list that is not JSON");
    send(StreamMessageKind::windowList, toBytes("{\"macName\":"));
}

void HostSession::sendOversized() {
    // One byte above what a client's reader accepts for this kind.
    const auto length = static_cast<std::size_t>(StreamMessage::maxOtherHostPayload + 1);
    context_.print("connection " + std::to_string(peer_.connection) + ": sending a window list of " +
                   std::to_string(length) + " bytes");
    send(StreamMessageKind::windowList, Bytes(length, ' '));
}

} // namespace tovi::testhost
