#include "session/DeviceGroups.h"

#include <algorithm>

#include <QString>

#include "tovi/session/SafeText.h"

namespace tovi {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).toCaseFolded() == QString::fromStdString(b).toCaseFolded();
}

} // namespace

DeviceGroups::DeviceGroups(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {
    if (auto text = store_->get(std::string(key))) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
        if (auto groups = Wire::decode<std::vector<ToviMacGroup>>(ByteView(bytes, text->size())))
            groups_ = std::move(*groups);
    }
}

std::optional<ToviMacGroup> DeviceGroups::saveGroup(const std::string& name, const std::optional<Uuid>& editing) {
    auto clean = SafeText::label(name, nameLimit);
    if (clean.empty()) return std::nullopt;
    for (const auto& group : groups_)
        if ((!editing || group.id != *editing) && sameName(group.name, clean)) return std::nullopt;
    ToviMacGroup group{editing.value_or(Uuid::random()), clean};
    if (!editing) {
        groups_.push_back(group);
    } else {
        auto found = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.id == *editing; });
        if (found == groups_.end()) return std::nullopt;
        *found = group;
    }
    store();
    return group;
}

void DeviceGroups::removeGroup(const Uuid& id) {
    std::erase_if(groups_, [&](const ToviMacGroup& group) { return group.id == id; });
    store();
    detachSavedMacs(id);
}

void DeviceGroups::store() {
    auto encoded = Wire::encode(groups_);
    if (encoded.empty()) return;
    store_->set(std::string(key), std::string(encoded.begin(), encoded.end()));
}

} // namespace tovi
