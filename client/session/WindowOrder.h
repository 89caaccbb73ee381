#pragma once

// The user's order of the Mac's windows in the window strip, kept per Mac across sessions:
// open windows first, then remembered ids of windows closed for now. Stored under a key built
// from the Mac's name encoded (base64url of its UTF-8), so no name can reach into another key;
// at most 32 Macs' orders are kept, the least recently used dropped. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/PreferenceStore.h"
#include "tovi/session/WindowInfo.h"

namespace tovi {

class WindowOrder {
public:
    static constexpr std::size_t idLimit = 64;
    static constexpr std::size_t macLimit = 32;
    static constexpr std::string_view keyPrefix = "VelnorTovi.windowOrder.";
    static constexpr std::string_view recentKey = "VelnorTovi.windowOrderRecent";

    explicit WindowOrder(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {}

    static std::string keyFor(const std::string& macName);

    const std::vector<std::uint32_t>& order() const { return order_; }
    void setOrder(std::vector<std::uint32_t> order) { order_ = std::move(order); }

    // The strip's content: the ordered windows that are open, then the others in the host's order.
    std::vector<WindowInfo> ordered(const std::vector<WindowInfo>& windows) const;
    // Moves one window to `index` of the ordered list; false when the id is unknown or the index
    // is out of range or unchanged. Ids of closed windows are dropped by a move.
    bool move(const std::vector<WindowInfo>& windows, std::uint32_t id, int index);
    // Open ids first, then closed ones, at most 64, written for `macName` (nothing for an empty name).
    void persist(const std::vector<WindowInfo>& windows, const std::string& macName);
    // Reads the order stored for `macName`; anything but an array of integers is no order.
    void load(const std::string& macName);

private:
    void touch(const std::string& key);

    std::shared_ptr<PreferenceStore> store_;
    std::vector<std::uint32_t> order_;
};

} // namespace tovi
