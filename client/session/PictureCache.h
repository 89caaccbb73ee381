#pragma once

// The pictures the host sends for the window strip and the app drawer, keyed by window id or
// bundle identifier. Bounded in count and in bytes: past either limit the oldest entries go. Main
// thread.

#include <algorithm>
#include <cstddef>
#include <list>
#include <map>
#include <optional>

#include <QImage>

namespace tovi {

template <typename Key>
class PictureCache {
public:
    PictureCache(std::size_t limit, std::size_t byteLimit) : limit_(limit), byteLimit_(byteLimit) {}

    // A picture larger than the whole byte limit is not kept (nor the key's older one).
    void put(const Key& key, QImage image) {
        if (auto found = entries_.find(key); found != entries_.end()) {
            order_.erase(found->second.position);
            bytes_ -= found->second.bytes;
            entries_.erase(found);
        }
        const auto bytes = static_cast<std::size_t>(std::max<qsizetype>(image.sizeInBytes(), 0));
        if (bytes > byteLimit_)
            return;
        order_.push_back(key);
        bytes_ += bytes;
        entries_[key] = Entry{std::move(image), std::prev(order_.end()), bytes};
        while (!order_.empty() && (entries_.size() > limit_ || bytes_ > byteLimit_)) {
            auto oldest = entries_.find(order_.front());
            bytes_ -= oldest->second.bytes;
            entries_.erase(oldest);
            order_.pop_front();
        }
    }
    std::optional<QImage> find(const Key& key) const {
        auto found = entries_.find(key);
        if (found == entries_.end()) return std::nullopt;
        return found->second.image;
    }
    // Keeps only the keys for which `keep` is true.
    template <typename Keep>
    void prune(Keep keep) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (keep(it->first)) {
                ++it;
                continue;
            }
            order_.erase(it->second.position);
            bytes_ -= it->second.bytes;
            it = entries_.erase(it);
        }
    }
    void clear() {
        entries_.clear();
        order_.clear();
        bytes_ = 0;
    }
    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        QImage image;
        typename std::list<Key>::iterator position;
        std::size_t bytes = 0;
    };
    std::size_t limit_;
    std::size_t byteLimit_;
    std::size_t bytes_ = 0;
    std::list<Key> order_;
    std::map<Key, Entry> entries_;
};

} // namespace tovi
