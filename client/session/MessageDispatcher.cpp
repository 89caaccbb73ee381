/*
 * Sorts each message from the host by its kind, checks or decodes the payload, and passes the
 * result to the video path, the client or a session feature. Video and pointer messages are
 * handled on the calling thread; most others become work posted to the main thread together with a
 * guard and the connection current at dispatch. Pictures take a detour through the decoder, whose
 * callback does the posting. Window lists and versioned menu bars go through a one-record slot, so
 * a burst costs one update. Payloads that fail their check are mostly dropped without a reply.
 */
#include "session/MessageDispatcher.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "session/HostPicture.h"
#include "session/SessionLink.h"
#include "tovi/core/BigEndian.h"
#include "tovi/core/ParameterSets.h"
#include "tovi/session/KindRecords.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/session/ImageBlob.h"

namespace tovi {

using K = StreamMessageKind;

MessageDispatcher::MessageDispatcher(SessionLink& link, VideoPath& video, SessionFeatures features,
                                     SessionFollowUps& client, PostMain postMain, Clocks clocks,
                                     std::shared_ptr<Scheduler> pictures)
    : link_(link), video_(video), features_(std::move(features)), client_(client), postMain_(std::move(postMain)),
      clocks_(std::move(clocks)), pictures_(std::move(pictures)) {}

// Picture callbacks use their own copy of postMain_ instead of this method, so a decode that
// finishes late does not reach back into the dispatcher.
void MessageDispatcher::post(Guard guard, const ConnectionRef& connection, std::function<void()> work) {
    postMain_(guard, connection, std::move(work));
}

// Keeps a single pending record for each slot. If lists A, B and C arrive before the main thread
// gets to the first follow-up, one follow-up runs and applies C. This suits records that replace
// each other entirely; it would lose data for records that each matter.
template <typename Record, typename Apply>
void MessageDispatcher::postLatest(const std::shared_ptr<Latest<Record>>& latest, Guard guard, Record record,
                                   Apply apply) {
    const auto connection = link_.current();
    {
        std::lock_guard hold(latest->lock);
        // A follow-up for this connection still waits: it takes this version instead.
        if (latest->record && latest->connection == connection) {
            latest->record = std::move(record);
            return;
        }
        latest->record = std::move(record);
        latest->connection = connection;
    }
    post(guard, connection, [latest, apply = std::move(apply)] {
        // Whichever follow-up comes first takes the record and empties the slot, so a later one
        // finds nothing and does nothing. The record is applied after the lock is released, which
        // keeps a slow apply from blocking the thread that delivers messages.
        std::optional<Record> newest;
        {
            std::lock_guard hold(latest->lock);
            newest = std::exchange(latest->record, std::nullopt);
            latest->connection = nullptr;
        }
        if (newest) apply(*newest);
    });
}

namespace {

// One byte within 0...max.
std::optional<std::uint8_t> stateByte(const Bytes& payload, std::uint8_t max) {
    // The length must be exactly one, so a longer payload is refused as a whole instead of being
    // read by its first byte.
    if (payload.size() != 1 || payload[0] > max) return std::nullopt;
    return payload[0];
}

} // namespace

void MessageDispatcher::handle(const StreamHeader& header, Bytes payload) {
    // Posted lambdas capture the client by reference, so it must outlive any work still queued.
    // The feature handles are copied into the lambdas instead.
    auto& client = client_;
    const auto& f = features_;
    switch (header.kind) {
    // Video kinds skip the main thread and go straight to the video path; the flag tells the
    // motion variant from the plain one.
    case K::parameterSets:
    case K::toviMotionSets:
        if (auto sets = ParameterSets::decode(payload)) video_.parameterSets(*sets, header.kind == K::toviMotionSets);
        return;
    case K::frame:
    case K::toviMotionFrame: video_.picture(header, payload, header.kind == K::toviMotionFrame); return;
    case K::toviColorFrame: video_.colorFrame(header, std::move(payload)); return;
    case K::toviColorDelta: {
        // Read before the delta is processed, so a request for a new base belongs to the
        // connection that was current when the delta came in.
        const auto connection = link_.current();
        if (video_.colorDelta(header, payload))
            post(Guard::sameConnection, connection, [&client] { client.requestColorBase(); });
        return;
    }
    case K::windowList:
        // A list replaces the one before: lists that come faster than the main thread takes them
        // are shown as the newest.
        if (auto list = KindRecords::fromHost<K::windowList>(payload))
            postLatest(latestList_, Guard::sameOrNone, std::move(*list), [&client](const WindowList& newest) { client.windowList(newest); });
        return;
    case K::thumbnail:
        // A picture that fails to decode posts nothing, so the client is not told about it. The
        // decode key holds the window id, for example "thumb/12", which keeps windows apart.
        if (auto blob = ImageBlob::decodeThumbnail(payload)) {
            const auto id = blob->windowID;
            // Under the connection's guard, so pictures that arrive after the session ended are dropped.
            pictures_.decode("thumb/" + std::to_string(id), std::move(blob->jpeg), HostPictureRule::thumbnail(),
                             [postMain = postMain_, &client, id, connection = link_.current()](std::optional<QImage> image) {
                                 if (image)
                                     postMain(Guard::sameConnection, connection,
                                          [&client, id, image = std::move(*image)] { client.thumbnail(id, image); });
                             });
        }
        return;
    case K::appIcon:
        if (auto blob = ImageBlob::decodeIcon(payload)) {
            auto key = "icon/" + blob->bundleID;
            // Just the png is moved out of the blob; the bundle id stays intact and is copied into
            // the callback, whatever order the arguments are evaluated in.
            pictures_.decode(std::move(key), std::move(blob->png), HostPictureRule::icon(),
                             [postMain = postMain_, &client, id = blob->bundleID, connection = link_.current()](std::optional<QImage> image) {
                                 if (image)
                                     postMain(Guard::sameConnection, connection,
                                          [&client, id, image = std::move(*image)] { client.appIcon(id, image); });
                             });
        }
        return;
    case K::appList:
        if (auto apps = KindRecords::fromHost<K::appList>(payload))
            post(Guard::sameOrNone, link_.current(), [&client, host = f.host, apps = std::move(*apps)] {
                client.appsListed(apps);
                host->appList(apps);
            });
        return;
    case K::pong: pong(std::move(payload)); return;
    case K::cursorShape:
        if (auto shape = CursorShapeBlob::decode(payload)) {
            // Taken out in a separate step because the rest of the shape is moved into the
            // callback within the call below. Argument order is not fixed in C++, so moving both
            // there could leave the decoder with empty bytes.
            auto png = std::move(shape->png);
            pictures_.decode("cursor", std::move(png), HostPictureRule::cursor(),
                             [postMain = postMain_, &client, host = f.host, shape = std::move(*shape)](std::optional<QImage> image) {
                                 // Unlike thumbnails and icons, the cursor is posted unguarded and
                                 // with no connection, and it goes to both the client and the host
                                 // feature.
                                 if (image)
                                     postMain(Guard::unguarded, nullptr, [&client, host, shape, image = std::move(*image)] {
                                         client.cursorPicture(image, shape);
                                         host->cursorShape(image, shape);
                                     });
                             });
        }
        return;
    case K::hostSettings:
        if (auto state = KindRecords::fromHost<K::hostSettings>(payload))
            post(Guard::sameOrNone, link_.current(),
                 [&client, settings = f.settings, state = std::move(*state)] {
                     client.settingsReported(state);
                     settings->receiveSettings(state);
                 });
        return;
    case K::macInfo:
        if (auto info = KindRecords::fromHost<K::macInfo>(payload)) {
            const auto connection = link_.current();
            std::optional<Bytes> key;
            // The fingerprint is read now, from the connection that delivered the record, and
            // travels with it. Without a connection the key stays empty, and both receivers must
            // cope with that.
            if (connection) key = RemoteTLS::peerFingerprint(connection->tlsMetadata());
            post(Guard::sameOrNone, connection,
                 [&client, host = f.host, info = std::move(*info), key = std::move(key)] {
                     client.macInfoReceived(info, key);
                     host->macInfo(info, key);
                 });
        }
        return;
    case K::goodbye: {
        // A goodbye that cannot be decoded still counts as one and is delivered with default
        // values, so the ending is not missed.
        auto goodbye = KindRecords::fromHost<K::goodbye>(payload).value_or(Goodbye{});
        post(Guard::sameOrNone, link_.current(), [&client, goodbye = std::move(goodbye)] { client.goodbye(goodbye); });
        return;
    }
    case K::macMenu:
        // Answers and verdicts are posted one by one, because each ends a different fetch or press
        // by its token. A merged bar can overtake an answer that came between two bars;
        // MacMenuState has then already ended the wait for the older version and ignores the late
        // token.
        if (auto menu = KindRecords::fromHost<K::macMenu>(payload)) {
            // A menu bar with its version replaces the one before (an answer never does).
            if (menu->isMenuBar() && !menu->answering && menu->version)
                postLatest(latestMenuBar_, Guard::sameOrNone, std::move(*menu),
                           [menus = f.menus](const MacMenu& newest) { menus->receiveMenus(newest); });
            else
                post(Guard::sameOrNone, link_.current(),
                     [menus = f.menus, menu = std::move(*menu)] { menus->receiveMenus(menu); });
        }
        return;
    // Runs on the calling thread, where the report can be compared with the input sent so far;
    // MacPointerReceiver posts just the redraw.
    case K::macPointer: f.pointer->receivePointer(payload); return;
    case K::clipboard:
        post(Guard::sameOrNone, link_.current(),
             [side = f.sideChannels, payload = std::move(payload)] { side->clipboard(payload); });
        return;
    case K::toviFile: {
        const auto connection = link_.current();
        // A chunk's bytes stay undecoded until its channel has asked for the next one.
        if (auto packet = ToviFileChannelPacket::Incoming::read(std::move(payload)))
            post(Guard::sameConnection, connection,
                 [side = f.sideChannels, packet = std::move(*packet)] { side->filePacket(packet); });
        return;
    }
    // Both kinds share one posting path, and the header goes along so that the main thread can
    // tell them apart.
    case K::toviAudioState:
    case K::toviAudioPCM:
        post(Guard::sameConnection, link_.current(),
             [side = f.sideChannels, header, payload = std::move(payload)] {
                 if (header.kind == K::toviAudioState) side->audioState(header, payload);
                 else side->audioPCM(header, payload);
             });
        return;
    case K::toviInputState:
        if (auto state = stateByte(payload, 1))
            post(Guard::sameConnection, link_.current(), [&client, on = *state == 1] { client.inputState(on); });
        return;
    case K::toviColorState:
        // The values 0 to 2 pass. The video path learns the state at once, ahead of the client,
        // whose update waits for the main thread.
        if (auto state = stateByte(payload, 2)) {
            video_.colorState(*state);
            post(Guard::sameConnection, link_.current(), [&client, s = *state] { client.colorState(s); });
        }
        return;
    case K::toviMotionColor:
        if (auto state = stateByte(payload, 2))
            post(Guard::sameConnection, link_.current(), [&client, s = *state] { client.motionColor(s); });
        return;
    case K::toviHDRState:
        if (auto state = stateByte(payload, 2)) {
            // Only 1 makes the video path expect HDR; 0 and 2 both clear the expectation, while
            // the client receives the exact value.
            video_.expectHDR(*state == 1);
            post(Guard::sameConnection, link_.current(), [&client, s = *state] { client.hdrState(s); });
        }
        return;
    case K::toviDisplayOverview:
        // The kind is the whole message, so a payload with content is ignored.
        if (payload.empty()) post(Guard::sameConnection, link_.current(), [host = f.host] { host->displayOverview(); });
        return;
    case K::toviDisplayPreview:
        // Four bytes of big-endian id come first, then the picture: 00 00 00 07 alone means id 7
        // without a picture. Shorter payloads are dropped.
        if (payload.size() >= 4) {
            const auto id = readBigEndian<std::uint32_t>(payload, 0);
            // An empty image is passed on too, so the host feature gets the same empty result for
            // a preview without picture bytes and for one that fails to decode.
            auto done = [postMain = postMain_, host = f.host, id, connection = link_.current()](std::optional<QImage> image) {
                postMain(Guard::sameConnection, connection,
                     [host, id, image = std::move(image)] { host->displayPreview(id, image); });
            };
            if (payload.size() == 4) done(std::nullopt);
            else pictures_.decode("preview/" + std::to_string(id), Bytes(payload.begin() + 4, payload.end()),
                                  HostPictureRule::preview(), std::move(done));
        }
        return;
    case K::toviVirtualScreens:
        // Exactly three ids are required; a record with fewer or more is dropped even if it
        // decodes.
        if (auto screens = KindRecords::fromHost<K::toviVirtualScreens>(payload); screens && screens->ids.size() == 3)
            post(Guard::sameConnection, link_.current(),
                 [host = f.host, screens = std::move(*screens)] { host->virtualScreens(screens); });
        return;
    case K::toviAnnotations:
        // The size is tested before decoding, so an oversized payload costs no decoding work.
        // Exactly 2'097'152 bytes still pass.
        if (payload.size() <= 2'097'152)
            if (auto packet = KindRecords::fromHost<K::toviAnnotations>(payload))
                post(Guard::sameConnection, link_.current(),
                     [side = f.sideChannels, packet = std::move(*packet)] { side->annotations(packet); });
        return;
    case K::toviResolution: {
        std::optional<ToviResolutionOptions> options;
        // An empty payload is a valid message and arrives as empty options. One that has content
        // but does not decode is dropped, so the host feature cannot mistake it for the empty
        // form.
        if (!payload.empty()) {
            options = KindRecords::fromHost<K::toviResolution>(payload);
            if (!options) return;
        }
        post(Guard::sameConnection, link_.current(),
             [host = f.host, options = std::move(options)] { host->resolution(options); });
        return;
    }
    case K::toviClipboardImage:
        post(Guard::sameConnection, link_.current(),
             [side = f.sideChannels, payload = std::move(payload)] { side->clipboardImage(payload); });
        return;
    case K::toviPrivacyScreen:
        if (auto state = stateByte(payload, 1))
            post(Guard::sameConnection, link_.current(), [host = f.host, on = *state == 1] { host->privacyScreen(on); });
        return;
    case K::toviPencil:
        if (payload.empty())
            post(Guard::sameConnection, link_.current(), [host = f.host, &client = client_] {
                client.pencilSupported();
                host->pencil();
            });
        return;
    case K::toviHostAction:
        if (auto response = KindRecords::fromHost<K::toviHostAction>(payload))
            post(Guard::sameConnection, link_.current(),
                 [host = f.host, response = std::move(*response)] { host->hostAction(response); });
        return;
    case K::toviHostMute:
        if (auto state = stateByte(payload, 2))
            post(Guard::sameConnection, link_.current(), [host = f.host, s = *state] { host->hostMute(s); });
        return;
    case K::toviFileBrowser: {
        std::optional<ToviFileBrowserResponse> response;
        // Here an undecodable payload is not dropped: it arrives as an empty response, just like
        // an empty payload, so the receiver cannot tell the two apart.
        if (!payload.empty()) response = KindRecords::fromHost<K::toviFileBrowser>(payload);
        post(Guard::sameConnection, link_.current(),
             [side = f.sideChannels, response = std::move(response)] { side->fileBrowser(response); });
        return;
    }
    case K::toviMicState:
        if (auto state = KindRecords::fromHost<K::toviMicState>(payload))
            post(Guard::sameConnection, link_.current(),
                 [host = f.host, state = std::move(*state)] { host->micState(state); });
        return;
    // Kinds only the device sends, `tick`, `pairResult` (pairing connections only),
    // `toviColorReceipt` (answered before dispatch) and unrecognised bytes: ignored.
    case K::selectSource:
    case K::launchApp:
    case K::input:
    case K::viewport:
    case K::ping:
    case K::clientStats:
    case K::tick:
    case K::windowCommand:
    case K::changeSettings:
    case K::pairRequest:
    case K::pairResult:
    case K::pairingWanted:
    case K::hello:
    case K::pressMenuItem:
    case K::fetchMenu:
    case K::gesture:
    case K::toviColorReceipt:
    case K::toviKeyframe:
    case K::toviDisplay:
    case K::toviMicPCM:
    // The kinds are listed without a default label, so a compiler that warns about unhandled
    // enumerators will point out a newly added kind.
    case K::unknown: return;
    }
}

void MessageDispatcher::pong(Bytes payload) {
    // The length selects the meaning: exactly 16 bytes is a clipboard receipt, while other lengths
    // from 8 up begin with a time stamp. A time pong must therefore never be 16 bytes long.
    if (payload.size() == 16) {
        post(Guard::unguarded, nullptr,
             [side = features_.sideChannels, payload = std::move(payload)] { side->clipboardReceipt(payload); });
        return;
    }
    if (payload.size() < 8) return;
    // The eight bytes are the bits of a double in seconds, comparable only with the same media
    // clock. Sent at 100.000 and read at 100.025, it gives a round trip of 25 milliseconds.
    const auto sent = std::bit_cast<double>(readBigEndian<std::uint64_t>(payload, 0));
    const double rtt = (clocks_.media() - sent) * 1000;
    // Arbitrary bits can form NaN, infinity or a time in the future, and such results are not
    // sampled. Large values are capped at 86'400'000 milliseconds, which is 24 hours.
    if (std::isfinite(rtt) && rtt >= 0) rttSamples_.push_back(std::min(rtt, 86'400'000.0));
    auto& client = client_;
    // Sent even when the sample was rejected, since the pong did arrive. The uptime is read here,
    // so a busy main thread does not shift the arrival time.
    post(Guard::unguarded, nullptr, [&client, at = clocks_.uptime()] { client.pongArrived(at); });
}

} // namespace tovi
