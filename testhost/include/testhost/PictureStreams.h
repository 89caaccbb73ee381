#pragma once

// The host's running picture streams. Sessions that watch the same picture (source, size, rate
// and bit rate) share one stream: one render and one encoder, on a queue of the stream's own, so
// a large picture never holds up accepts, handshakes or other sessions. A stream starts with its
// first watcher and ends, freeing its encoder and handing the memory back to the system, with its
// last.
//
// A watcher gets every picture on the sessions' queue. Parameter sets go out only with key
// frames, and only to watchers that still need them (new ones, and those that asked for a key
// frame); a watcher that still needs them gets no pictures until they come.
//
// `watch`, the subscriptions and `streamCount` are used on the sessions' queue only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "testhost/HevcEncoder.h"
#include "tovi/core/Scheduler.h"
#include "tovi/host/media/RecordedStream.h"

namespace tovi::testhost {

struct PictureKey {
    EncoderSettings settings;
    std::uint32_t tint = 0; // the source: 0 for the desktop, else a window id

    auto operator<=>(const PictureKey& other) const {
        return std::tuple(settings.width, settings.height, settings.fps, settings.bitrate, settings.profile, tint) <=>
               std::tuple(other.settings.width, other.settings.height, other.settings.fps, other.settings.bitrate,
                          other.settings.profile, other.tint);
    }
    bool operator==(const PictureKey&) const = default;
};

// One picture for one watcher.
struct StreamPicture {
    std::optional<ParameterSets> sets; // send before the picture when present
    EncodedPicture picture;
    double capturedAt = 0; // wall clock, seconds since 1970
};

class PictureStreams {
public:
    using QueueMaker = std::function<std::unique_ptr<Scheduler>(const std::string& name)>;
    struct Delivery {
        std::function<void(StreamPicture)> picture;
        // Whether the watcher takes a picture now; one it refuses makes it wait for a key frame.
        std::function<bool()> ready;
        std::function<void(const std::string&)> failed; // the encoder did not open
    };

    // `makeQueue` gives each stream its queue; unset, streams encode on `sessions` (virtual time).
    PictureStreams(Scheduler& sessions, std::function<double()> wallClock, QueueMaker makeQueue = {});
    ~PictureStreams();
    PictureStreams(const PictureStreams&) = delete;
    PictureStreams& operator=(const PictureStreams&) = delete;

    class Stream;
    class Subscription {
    public:
        ~Subscription(); // leaves the stream
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        const PictureKey& key() const { return key_; }
        void requestKeyframe(); // with parameter sets again

    private:
        friend class PictureStreams;
        Subscription(PictureStreams& owner, PictureKey key, std::uint64_t id) : owner_(owner), key_(key), id_(id) {}
        PictureStreams& owner_;
        PictureKey key_;
        std::uint64_t id_;
    };

    std::unique_ptr<Subscription> watch(const PictureKey& key, Delivery delivery);
    // Streams started from now on play this recording instead of the synthetic desktop.
    void setRecording(std::shared_ptr<const RecordedStream> recording) { recording_ = std::move(recording); }
    std::size_t streamCount() const { return streams_.size(); }

private:
    void leave(const PictureKey& key, std::uint64_t id);

    Scheduler& sessions_;
    std::function<double()> wallClock_;
    QueueMaker makeQueue_;
    std::shared_ptr<const RecordedStream> recording_;
    std::map<PictureKey, std::shared_ptr<Stream>> streams_;
    std::uint64_t nextId_ = 1;
};

} // namespace tovi::testhost
