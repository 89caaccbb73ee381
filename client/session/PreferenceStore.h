#pragma once

// Text values under keys in the user's preferences: the settings file in the app, a map in
// tests. Keys are plain ASCII without "/" (the settings file would read it as a group).

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovi {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<std::string> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;

    // The settings file (INI) at `path`, or the app's own when it is empty.
    static std::shared_ptr<PreferenceStore> file(const std::string& path);
};

class MemoryPreferences final : public PreferenceStore {
public:
    std::optional<std::string> get(const std::string& key) const override {
        auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void set(const std::string& key, const std::string& value) override { values[key] = value; }
    void remove(const std::string& key) override { values.erase(key); }
    std::map<std::string, std::string> values;
};

} // namespace tovi
