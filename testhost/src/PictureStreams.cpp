/*
 * Shares one video encoder among the watchers that ask for the same PictureKey. watch() finds or
 * creates the stream for a key and returns a Subscription; destroying that removes the watcher,
 * and the stream goes with its last one. Encoding runs as a timer that sets itself again on the
 * stream's queue and posts finished pictures to the sessions scheduler, where the watcher map is
 * read and the callbacks run. That map has no lock, so watch() and the subscriptions belong on the
 * sessions side too. Posted tasks hold the stream weakly, so a picture that arrives late is
 * dropped.
 */
#include "testhost/PictureStreams.h"

#include <malloc.h>

#include <atomic>
#include <vector>

#include "testhost/VideoSource.h"

namespace tovi::testhost {
namespace {

// Only the size goes into the name, so streams that differ in other settings or in tint share one,
// such as testhost.encode.1920x1080.
std::string streamName(const PictureKey& key) {
    return "testhost.encode." + std::to_string(key.settings.width) + "x" + std::to_string(key.settings.height);
}

} // namespace

// The encoding half, used on the stream's queue only (apart from the two flags).
struct Encoding {
    Encoding(PictureKey k, Scheduler& q, std::function<double()> clock, std::shared_ptr<const RecordedStream> played)
        : key(k), queue(q), wallClock(std::move(clock)), recording(std::move(played)) {}
    ~Encoding() {
        // The video has to go before the trim: members are destroyed after this body, so its
        // buffers would otherwise still be in use.
        video.reset();
        malloc_trim(0); // an encoder's buffers are large: give them back rather than keep them for the next
    }

    PictureKey key;
    Scheduler& queue;
    std::function<double()> wallClock;
    std::shared_ptr<const RecordedStream> recording; // played instead of the desktop when set
    std::optional<VideoSource> video;
    // Set from the sessions side and taken by the next tick; several requests before that tick
    // merge into one key frame.
    std::atomic<bool> keyframeWanted{false};
    std::atomic<bool> stopped{false};
    // When the next picture is due, on the queue's clock. wallClock is read separately, for the
    // picture and its stamp.
    Seconds nextAt{0};
    Scheduler::TimerId timer = 0;
};

class PictureStreams::Stream : public std::enable_shared_from_this<Stream> {
public:
    struct Watcher {
        Delivery delivery;
        // While true, pictures without parameter sets are withheld. It is set on joining, after a
        // missed picture and when the watcher asks for a key frame.
        bool needsSets = true;
    };

    Stream(Scheduler& sessions, std::unique_ptr<Scheduler> own, const PictureKey& key, std::function<double()> clock,
           std::shared_ptr<const RecordedStream> recording)
        : sessions_(sessions), own_(std::move(own)),
          encoding_(std::make_shared<Encoding>(key, own_ ? *own_ : sessions, std::move(clock), std::move(recording))) {}

    ~Stream() {
        // Set before the queue is touched, so a tick that still starts returns before it uses the
        // video.
        encoding_->stopped = true;
        if (own_) {
            own_.reset(); // finishes a picture in progress and drops the rest
        } else if (encoding_->timer) {
            // The shared queue lives on, and the pending timer would keep the Encoding, with its
            // encoder, until it fired.
            encoding_->queue.cancel(encoding_->timer);
        }
    }

    // Separate from the constructor because weak_from_this() is empty until a shared_ptr owns the
    // object. watch() adds the first watcher before calling this, so a failed configure has
    // someone to tell.
    void begin() {
        std::weak_ptr<Stream> weak = weak_from_this();
        auto encoding = encoding_;
        encoding->queue.post([encoding, weak, &sessions = sessions_] {
            std::string error;
            if (encoding->recording)
                encoding->video.emplace(encoding->recording);
            else
                encoding->video.emplace();
            if (!encoding->video->configure(encoding->key.settings, error)) {
                sessions.post([weak, error] {
                    if (const auto self = weak.lock()) self->failed(error);
                });
                return;
            }
            // Pacing starts after configure, so the time that took does not count as lateness.
            encoding->nextAt = encoding->queue.now();
            tick(encoding, weak, sessions);
        });
    }

    std::map<std::uint64_t, Watcher> watchers;

    void requestKeyframe() { encoding_->keyframeWanted = true; }

private:
    static void tick(const std::shared_ptr<Encoding>& encoding, std::weak_ptr<Stream> weak, Scheduler& sessions) {
        auto& e = *encoding;
        if (e.stopped) return;
        // exchange reads and clears in one step, so a request made while this picture is encoded
        // stays set for the next tick.
        if (e.keyframeWanted.exchange(false)) e.video->requestKeyframe();
        const double at = e.wallClock();
        auto out = e.video->next(at, e.key.tint);
        if (out.picture) {
            sessions.post([weak, sets = std::move(out.sets), picture = std::move(*out.picture), at]() mutable {
                if (const auto self = weak.lock()) self->deliver(std::move(sets), std::move(picture), at);
            });
        }
        const Seconds interval(1.0 / e.key.settings.fps);
        const auto now = e.queue.now();
        // At 50 fps with nextAt at 1.000 and now at 1.030, nextAt becomes 1.020 and the next tick
        // runs at once. With now at 1.050, 1.020 is more than one interval behind, so nextAt moves
        // to 1.050.
        e.nextAt += interval;
        if (e.nextAt < now - interval) e.nextAt = now; // fell behind: no burst to catch up
        e.timer = e.queue.after(std::max(Seconds(0), e.nextAt - now),
                                [encoding, weak, &sessions] { tick(encoding, weak, sessions); });
    }

    void deliver(std::optional<ParameterSets> sets, EncodedPicture picture, double at) {
        // A callback may erase watchers, which would break an iteration over the map; the ids are
        // copied and each is looked up again.
        std::vector<std::uint64_t> ids;
        for (const auto& [id, watcher] : watchers) ids.push_back(id);
        const auto self = shared_from_this(); // a watcher may leave from its callback
        for (const auto id : ids) {
            const auto found = watchers.find(id);
            if (found == watchers.end()) continue;
            auto& w = found->second;
            if (w.delivery.ready && !w.delivery.ready()) {
                w.needsSets = true; // it missed a picture: only a key frame brings it back
                continue;
            }
            if (w.needsSets && !sets) {
                requestKeyframe();
                continue;
            }
            StreamPicture out{w.needsSets ? sets : std::nullopt, picture, at};
            // Cleared before the callback, so a requestKeyframe() made inside it is not
            // overwritten.
            w.needsSets = false;
            if (w.delivery.picture) w.delivery.picture(std::move(out));
        }
    }

    void failed(const std::string& error) {
        // Copied out first, since a callback may drop its subscription and change the map.
        std::vector<std::function<void(const std::string&)>> tell;
        for (const auto& [id, watcher] : watchers) tell.push_back(watcher.delivery.failed);
        for (const auto& f : tell) {
            if (f) f(error);
        }
    }

    Scheduler& sessions_;
    std::unique_ptr<Scheduler> own_;
    std::shared_ptr<Encoding> encoding_;
};

PictureStreams::PictureStreams(Scheduler& sessions, std::function<double()> wallClock, QueueMaker makeQueue)
    : sessions_(sessions), wallClock_(std::move(wallClock)), makeQueue_(std::move(makeQueue)) {}

PictureStreams::~PictureStreams() = default;

// Reaches back into the owner, so a Subscription must not outlive its PictureStreams.
PictureStreams::Subscription::~Subscription() {
    owner_.leave(key_, id_);
}

void PictureStreams::Subscription::requestKeyframe() {
    const auto found = owner_.streams_.find(key_);
    if (found == owner_.streams_.end()) return;
    // This watcher now waits for a picture with sets, while the others go on receiving.
    if (const auto watcher = found->second->watchers.find(id_); watcher != found->second->watchers.end())
        watcher->second.needsSets = true;
    found->second->requestKeyframe();
}

std::unique_ptr<PictureStreams::Subscription> PictureStreams::watch(const PictureKey& key, Delivery delivery) {
    // For an unknown key operator[] inserts an empty pointer, which is how a fresh stream is told
    // from a running one.
    auto& stream = streams_[key];
    const bool fresh = !stream;
    if (fresh)
        stream = std::make_shared<Stream>(sessions_, makeQueue_ ? makeQueue_(streamName(key)) : nullptr, key, wallClock_,
                                          recording_);
    const auto id = nextId_++;
    stream->watchers.emplace(id, Stream::Watcher{std::move(delivery), true});
    if (fresh) {
        stream->begin();
    } else {
        // The newcomer starts with needsSets true; asking now saves waiting until a picture has
        // been withheld from it.
        stream->requestKeyframe();
    }
    return std::unique_ptr<Subscription>(new Subscription(*this, key, id));
}

void PictureStreams::leave(const PictureKey& key, std::uint64_t id) {
    const auto found = streams_.find(key);
    if (found == streams_.end()) return;
    found->second->watchers.erase(id);
    if (found->second->watchers.empty()) streams_.erase(found); // the last watcher: the encoder goes
}

} // namespace tovi::testhost
