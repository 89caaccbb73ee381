#include "testhost/HostSession.h"

#include <algorithm>
#include <cmath>

#include "testhost/HostDesktop.h"
#include "testhost/HostPictures.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/Hello.h"
#include "tovi/session/ImageBlob.h"
#include "tovi/session/KindRecords.h"
#include "tovi/settings/HostSettingsChange.h"
#include "tovi/session/OrrelProtocol.h"
#include "tovi/session/PressMenuItem.h"
#include "tovi/session/SafeText.h"
#include "tovi/session/WindowList.h"

namespace tovi::testhost {
namespace {

constexpr std::int64_t defaultBitrate = 8'000'000;

int even(double value) {
    return std::max(16, static_cast<int>(std::lround(value)) & ~1);
}

} // namespace

std::shared_ptr<HostSession> HostSession::make(const HostContext& context, std::shared_ptr<ByteLink> link,
                                               PeerInfo peer) {
    return std::shared_ptr<HostSession>(new HostSession(context, std::move(link), std::move(peer)));
}

HostSession::HostSession(const HostContext& context, std::shared_ptr<ByteLink> link, PeerInfo peer)
    : context_(context), link_(std::move(link)), peer_(std::move(peer)),
      reader_(MessageReader::Limit::of(StreamMessage::maxFramePayload)) {
    settings_.maxFPS = context_.options.fps;
    settings_.bitrate = defaultBitrate;
    settings_.captureScale = 1.0;
    settings_.prioritizeSpeed = true;
    settings_.virtualDisplay = false;
    settings_.directWireless = false;
}

HostSession::~HostSession() {
    for (const auto id : timers_) context_.queue->cancel(id);
    if (pictureTimer_) context_.queue->cancel(pictureTimer_);
}

template <typename F>
void HostSession::at(std::optional<double> seconds, F&& action) {
    if (!seconds) return;
    std::weak_ptr<HostSession> weak = weak_from_this();
    timers_.push_back(context_.queue->after(Seconds(*seconds), [weak, action = std::forward<F>(action)]() mutable {
        if (auto self = weak.lock(); self && !self->ended_) action(*self);
    }));
}

void HostSession::start() {
    const auto& o = context_.options;
    const auto who = "connection " + std::to_string(peer_.connection);
    if (!context_.admits || !context_.admits(peer_.fingerprint)) {
        context_.print(who + ": refused, the device has not paired");
        sayGoodbye(std::string(Goodbye::pairingRequired), "Pair this device with the Mac first.");
        return;
    }
    if (o.goodbye && o.goodbyeAfter > 0) {
        at(o.goodbyeAfter,
           [](HostSession& s) { s.sayGoodbye(*s.context_.options.goodbye, s.context_.options.goodbyeMessage); });
    }
    at(o.silentAfter, [who](HostSession& s) {
        s.context_.print(who + ": going silent");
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
        at(*o.behindAfter + o.behindFor, [who](HostSession& s) {
            s.context_.print(who + ": the link keeps up again");
            s.behind_ = false;
            s.sendSettings(std::nullopt);
        });
    }
}

void HostSession::received(ByteView bytes) {
    if (ended_) return;
    const bool ok = reader_.feed(bytes, [this](const MessageReader::Message& message) {
        if (!ended_) handle(message);
    });
    if (!ok && !ended_) {
        context_.print("connection " + std::to_string(peer_.connection) + ": refused a " +
                       std::string(name(reader_.refused()->kind)) + " message of " +
                       std::to_string(reader_.refused()->payloadLength) + " bytes");
        end(true);
    }
}

void HostSession::closed() {
    files_.reset();
    if (folder_) folder_->stop();
    folder_.reset();
    if (pictureTimer_) context_.queue->cancel(pictureTimer_);
    pictureTimer_ = 0;
    for (const auto id : timers_) context_.queue->cancel(id);
    timers_.clear();
    ended_ = true;
    link_.reset();
}

void HostSession::stopping() {
    if (ended_) return;
    if (!greeted_) return end(false);
    sayGoodbye(std::string(Goodbye::quit), std::nullopt);
}

void HostSession::end(bool abruptly) {
    if (ended_) return;
    auto link = link_;
    closed();
    if (!link) return;
    if (abruptly) {
        link->drop();
    } else {
        link->finish();
    }
}

void HostSession::handle(const MessageReader::Message& message) {
    if (context_.record) {
        context_.record->write(peer_.connection, message.kindByte, message.header, message.payload,
                               context_.wallClock());
    }
    const auto payload = message.payload;
    using K = StreamMessageKind;
    switch (message.header.kind) {
    case K::hello:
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
        if (link_ && link_->queuedBytes() > maxQueuedBytes) break; // not even kept for later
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
    case K::toviKeyframe:
        video_.requestKeyframe();
        break;
    case K::toviFileBrowser:
        if (folder_) folder_->handle(payload);
        break;
    case K::selectSource:
        if (const auto source = KindRecords::fromClient<K::selectSource>(payload)) {
            const auto id = source->windowID();
            if (id && !HostDesktop::window(*id)) break; // no such window: the source stays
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
    case K::fetchMenu:
        if (const auto fetch = KindRecords::fromClient<K::fetchMenu>(payload))
            answer(K::macMenu, Wire::encode(HostDesktop::answer(*fetch)));
        break;
    case K::pressMenuItem:
        if (const auto press = KindRecords::fromClient<K::pressMenuItem>(payload)) {
            answer(K::macMenu, Wire::encode(HostDesktop::answer(*press)));
        }
        break;
    case K::changeSettings:
        if (const auto change = KindRecords::fromClient<K::changeSettings>(payload)) {
            settings_ = change->applied(settings_);
            settings_.maxFPS = std::clamp<std::int64_t>(settings_.maxFPS, 1, 240);
            settings_.bitrate = std::clamp<std::int64_t>(settings_.bitrate, 100'000, 200'000'000);
            applyPicture();
            sendSettings(change->token);
        }
        break;
    default:
        break; // recorded only
    }
}

void HostSession::greeted() {
    greeted_ = true;
    const auto& o = context_.options;
    if (o.goodbye && o.goodbyeAfter <= 0) return sayGoodbye(*o.goodbye, o.goodbyeMessage);
    sendWindowList();
    if (!context_.macInfo.empty()) send(StreamMessageKind::macInfo, context_.macInfo);
    send(StreamMessageKind::appList, Wire::encode(HostDesktop::apps()));
    sendPictures();
    applyPicture();
    sendSettings(std::nullopt);
    send(StreamMessageKind::toviFile, ToviFileChannelPacket::ready().encoded());
    if (o.servedFolder) startBrowser(*o.servedFolder);
}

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
    folder_ = std::make_shared<ServedFolder>(folder, browserMode(context_.options.browserMode).value_or(BrowserMode::normal),
                                             *context_.queue, std::move(link));
    folder_->announce();
}

void HostSession::receiveFiles(ByteView payload) {
    auto packet = ToviFileChannelPacket::decode(payload);
    if (!packet) return;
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
}

void HostSession::answer(StreamMessageKind kind, Bytes payload) {
    if (link_ && link_->queuedBytes() > maxQueuedBytes) return;
    send(kind, std::move(payload));
}

void HostSession::send(StreamMessageKind kind, Bytes payload, bool isKeyframe) {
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
    WindowList list;
    list.displays = HostDesktop::displays();
    list.desktopDisplay = HostDesktop::mainDisplay;
    list.frameRateCeiling = 240;
    list.macName = context_.options.macName;
    list.windows = HostDesktop::windows();
    list.active = active_;
    list.launchID = context_.launchID;
    list.hostVersion = "1.0 (test host)";
    list.protocol = OrrelProtocol::current;
    list.gestures = 1;
    list.clipboard = 1;
    send(StreamMessageKind::windowList, Wire::encode(list));
}

void HostSession::sendPictures() {
    for (const auto& window : HostDesktop::windows())
        if (auto picture = HostPictures::thumbnail(window.id); !picture.empty())
            send(StreamMessageKind::thumbnail, ImageBlob::encodeThumbnail(window.id, picture));
    // Every app but the last has an icon, so a client shows the letters once too.
    const auto& apps = HostDesktop::apps();
    for (std::size_t i = 0; i + 1 < apps.size(); ++i)
        send(StreamMessageKind::appIcon, ImageBlob::encodeIcon(apps[i].bundleID, HostPictures::icon(apps[i].bundleID)));
}

void HostSession::sendSettings(std::optional<std::int64_t> answering) {
    HostSettingsState state;
    state.settings = settings_;
    state.persistent = false;
    state.virtualDisplayAvailable = false;
    state.softwareEncoder = true;
    if (const auto& picture = video_.settings(); picture && active_ != StreamSource::none()) {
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
    send(StreamMessageKind::hostSettings, Wire::encode(state));
}

void HostSession::sayGoodbye(std::string reason, std::optional<std::string> message) {
    context_.print("connection " + std::to_string(peer_.connection) + ": goodbye, " + reason);
    Goodbye goodbye;
    goodbye.reason = std::move(reason);
    goodbye.message = std::move(message);
    send(StreamMessageKind::goodbye, Wire::encode(goodbye));
    end(false);
}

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

void HostSession::applyPicture() {
    if (!greeted_) return;
    const auto& o = context_.options;
    double width = o.width, height = o.height;
    if (const auto id = active_.windowID()) {
        if (const auto* window = HostDesktop::window(*id)) {
            width = static_cast<double>(window->width);
            height = static_cast<double>(window->height);
        }
    }
    // Never larger than the source, never larger than the viewport's pixels; aspect kept.
    if (viewport_ && viewport_->width > 0 && viewport_->height > 0) {
        const double scale = viewport_->scale && *viewport_->scale > 0 ? *viewport_->scale : 1.0;
        const double fit = std::min({1.0, viewport_->width * scale / width, viewport_->height * scale / height});
        if (std::isfinite(fit) && fit > 0) {
            width *= fit;
            height *= fit;
        }
    }
    std::int64_t fps = settings_.maxFPS;
    if (viewport_ && viewport_->fps && *viewport_->fps > 0) fps = std::min(fps, *viewport_->fps);
    const EncoderSettings wanted{even(width), even(height), static_cast<int>(std::clamp<std::int64_t>(fps, 1, 240)),
                                 settings_.bitrate};
    std::string error;
    if (!video_.configure(wanted, error)) {
        context_.print("connection " + std::to_string(peer_.connection) + ": no encoder: " + error);
    }
    if (active_ != StreamSource::none() && !pictureTimer_) {
        nextPictureAt_ = context_.queue->now();
        schedulePicture();
    }
}

void HostSession::schedulePicture() {
    const auto delay = std::max(Seconds(0), nextPictureAt_ - context_.queue->now());
    std::weak_ptr<HostSession> weak = weak_from_this();
    pictureTimer_ = context_.queue->after(delay, [weak] {
        if (auto self = weak.lock()) self->nextPicture();
    });
}

void HostSession::nextPicture() {
    pictureTimer_ = 0;
    if (ended_ || active_ == StreamSource::none() || !video_.settings()) return;
    if (!silent_ && link_ && link_->queuedBytes() <= maxQueuedBytes) {
        auto out = video_.next(context_.wallClock(), active_.windowID().value_or(0));
        if (out.sets) {
            // Sets the compact form cannot hold leave the picture undecodable: drop both.
            auto sets = out.sets->encoded();
            if (sets.empty()) {
                context_.print("connection " + std::to_string(peer_.connection) + ": parameter sets too large to send");
                return;
            }
            send(StreamMessageKind::parameterSets, std::move(sets));
        }
        if (out.picture) send(StreamMessageKind::frame, std::move(out.picture->payload), out.picture->isKeyframe);
    }
    const Seconds interval(1.0 / video_.settings()->fps);
    const auto now = context_.queue->now();
    nextPictureAt_ += interval;
    if (nextPictureAt_ < now - interval) nextPictureAt_ = now; // fell behind: no burst to catch up
    schedulePicture();
}

} // namespace tovi::testhost
