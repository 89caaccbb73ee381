/*
 * Keeps a list of window ids for one Mac at a time and lays the open windows out by it. `load`
 * fills `order_` from the settings store, `ordered` merges it with the host's windows without
 * changing it, `move` edits it in memory, and only `persist` writes it back. Both `load` and
 * `persist` end in `touch`, which maintains a second stored value: the list of order keys by last
 * use, from which old orders are dropped.
 */
#include "session/WindowOrder.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "tovi/core/Base64URL.h"

namespace tovi {

namespace {

// Parsing runs with exceptions off, so broken text gives a discarded value that fails the array
// test, and the list counts as empty just as when it is missing.
std::vector<std::string> recentKeys(const PreferenceStore& store) {
    std::vector<std::string> keys;
    auto text = store.get(std::string(WindowOrder::recentKey));
    if (!text) return keys;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array()) return keys;
    // Only keys of window orders: the list is dropped from at its end, and a damaged or foreign list
    // must never name another value of the settings file.
    for (const auto& item : json)
        if (item.is_string() && item.get<std::string>().starts_with(WindowOrder::keyPrefix))
            keys.push_back(item.get<std::string>());
    return keys;
}

} // namespace

std::string WindowOrder::keyFor(const std::string& macName) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(macName.data());
    return std::string(keyPrefix) + Base64URL::encode(ByteView(bytes, macName.size()));
}

std::vector<WindowInfo> WindowOrder::ordered(const std::vector<WindowInfo>& windows) const {
    std::unordered_map<std::uint32_t, const WindowInfo*> byID;
    // With a repeated id, the host's first entry stands for it.
    for (const auto& window : windows) byID.emplace(window.id, &window);
    std::vector<WindowInfo> result;
    std::unordered_set<std::uint32_t> placed;
    // `placed` lets an id through once even if the stored order repeats it. With order 3, 1, 3, 9
    // and open windows 1, 2, 3 the result is 3, 1, 2: the closed 9 is passed over and the unnamed
    // 2 follows.
    for (auto id : order_) {
        auto found = byID.find(id);
        if (found != byID.end() && placed.insert(id).second) result.push_back(*found->second);
    }
    const std::unordered_set<std::uint32_t> named(order_.begin(), order_.end());
    for (const auto& window : windows)
        if (!named.count(window.id)) result.push_back(window);
    return result;
}

bool WindowOrder::move(const std::vector<WindowInfo>& windows, std::uint32_t id, int index) {
    std::vector<std::uint32_t> ids;
    for (const auto& window : ordered(windows)) ids.push_back(window.id);
    auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end()) return false;
    const auto from = static_cast<int>(at - ids.begin());
    // `index` is the place in the finished list. Moving 5 to index 2 in 5, 6, 7 first leaves 6, 7,
    // and inserting at 2 then gives 6, 7, 5, so the last valid index is the shortened list's end.
    if (index < 0 || index >= static_cast<int>(ids.size()) || index == from) return false;
    ids.erase(at);
    ids.insert(ids.begin() + index, id);
    order_ = std::move(ids);
    return true;
}

void WindowOrder::persist(const std::vector<WindowInfo>& windows, const std::string& macName) {
    if (macName.empty()) return;
    std::unordered_set<std::uint32_t> open;
    for (const auto& window : windows) open.insert(window.id);
    std::vector<std::uint32_t> order;
    // Two passes keep the relative order inside each group. Open ids must come first because the
    // cut below takes from the end, so remembered closed windows go before open ones.
    std::copy_if(order_.begin(), order_.end(), std::back_inserter(order), [&](auto id) { return open.count(id); });
    std::copy_if(order_.begin(), order_.end(), std::back_inserter(order), [&](auto id) { return !open.count(id); });
    if (order.size() > idLimit) order.resize(idLimit);
    order_ = order;
    const auto key = keyFor(macName);
    store_->set(key, nlohmann::json(order).dump());
    touch(key);
}

void WindowOrder::load(const std::string& macName) {
    order_.clear();
    const auto key = keyFor(macName);
    auto text = store_->get(key);
    if (!text) return;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array()) return;
    // Collected aside, so one wrong item leaves `order_` empty as cleared above instead of half
    // filled.
    std::vector<std::uint32_t> order;
    for (const auto& item : json) {
        if (!item.is_number_integer()) return;
        order.push_back(static_cast<std::uint32_t>(item.is_number_unsigned() ? item.get<std::uint64_t>()
                                                                              : static_cast<std::uint64_t>(item.get<std::int64_t>())));
    }
    order_ = std::move(order);
    touch(key);
}

void WindowOrder::touch(const std::string& key) {
    auto keys = recentKeys(*store_);
    // Erasing before inserting keeps each key in the list once, now at the front. Whatever falls
    // off the end loses its stored order too, so no order stays behind without an entry in the
    // list.
    std::erase(keys, key);
    keys.insert(keys.begin(), key);
    while (keys.size() > macLimit) {
        store_->remove(keys.back());
        keys.pop_back();
    }
    store_->set(std::string(recentKey), nlohmann::json(keys).dump());
}

} // namespace tovi
