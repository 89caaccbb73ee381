#pragma once

// The pictures the host sends for the window strip and the app drawer, keyed by window id or
// bundle identifier. Bounded: past the limit the oldest entry goes. Main thread.

#include <cstddef>
#include <list>
#include <map>
#include <optional>

#include <QImage>

namespace tovi {

template <typename Key>
class PictureCache {
public:
    explicit PictureCache(std::size_t limit) : limit_(limit) {}

    void put(const Key& key, QImage image) {
        if (auto found = entries_.find(key); found != entries_.end()) order_.erase(found->second.position);
        order_.push_back(key);
        entries_[key] = Entry{std::move(image), std::prev(order_.end())};
        while (entries_.size() > limit_) {
            entries_.erase(order_.front());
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
            it = entries_.erase(it);
        }
    }
    void clear() {
        entries_.clear();
        order_.clear();
    }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        QImage image;
        typename std::list<Key>::iterator position;
    };
    std::size_t limit_;
    std::list<Key> order_;
    std::map<Key, Entry> entries_;
};

} // namespace tovi
