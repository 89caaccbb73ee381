/*
 * Tracks the host's last reported settings together with the changes still awaiting an answer, so
 * a picked value can be shown before the host confirms it. pick records changes under a token and
 * builds the request, receive settles the entries that token answers, and expire gives up on the
 * late ones. Once an entry is gone, displayed falls back to what the host reported.
 */
#include "session/SettingsLedger.h"

#include <algorithm>

namespace tovi {

namespace {

bool sets(const HostSettingsChange& change, SettingsField field) {
    switch (field) {
    case SettingsField::maxFPS: return change.maxFPS.has_value();
    case SettingsField::bitrate: return change.bitrate.has_value();
    case SettingsField::captureScale: return change.captureScale.has_value();
    case SettingsField::prioritizeSpeed: return change.prioritizeSpeed.has_value();
    case SettingsField::virtualDisplay: return change.virtualDisplay.has_value();
    case SettingsField::directWireless: return change.directWireless.has_value();
    }
    return false;
}

void copyField(const HostSettingsChange& from, HostSettingsChange& to, SettingsField field) {
    switch (field) {
    case SettingsField::maxFPS: to.maxFPS = from.maxFPS; break;
    case SettingsField::bitrate: to.bitrate = from.bitrate; break;
    case SettingsField::captureScale: to.captureScale = from.captureScale; break;
    case SettingsField::prioritizeSpeed: to.prioritizeSpeed = from.prioritizeSpeed; break;
    case SettingsField::virtualDisplay: to.virtualDisplay = from.virtualDisplay; break;
    case SettingsField::directWireless: to.directWireless = from.directWireless; break;
    }
}

} // namespace

std::vector<SettingsField> fieldsOf(const HostSettingsChange& change) {
    std::vector<SettingsField> fields;
    for (auto field : allSettingsFields)
        if (sets(change, field)) fields.push_back(field);
    return fields;
}

HostSettingsChange onlyField(const HostSettingsChange& change, SettingsField field) {
    HostSettingsChange single;
    copyField(change, single, field);
    return single;
}

// Empty until the first host state arrives, which also makes pick refuse every change before then.
std::optional<StreamSettings> SettingsLedger::displayed() const {
    if (!host) return std::nullopt;
    auto shown = host->settings;
    for (const auto& [field, entry] : pending) shown = entry.change.applied(shown);
    return shown;
}

std::optional<HostSettingsChange> SettingsLedger::pick(const HostSettingsChange& change, std::int64_t token,
                                                       double now) {
    auto shown = displayed();
    if (!shown) return std::nullopt;
    HostSettingsChange request;
    request.token = token;
    bool any = false;
    for (auto field : fieldsOf(change)) {
        if (field == SettingsField::directWireless && !shown->directWireless) continue;
        auto single = onlyField(change, field);
        // Compared with the shown settings, pending changes included, so picking the same value
        // twice sends one request.
        if (single.applied(*shown) == *shown) continue;
        // A newer pick of the same field replaces the entry and its token: after picks with tokens
        // 5 and 6, the answer to 5 leaves the field pending.
        pending[field] = Entry{single, token, now};
        copyField(single, request, field);
        any = true;
    }
    if (!any) return std::nullopt;
    return request;
}

std::set<SettingsField> SettingsLedger::receive(const HostSettingsState& state) {
    host = state;
    std::set<SettingsField> refused;
    if (!state.answering) return refused;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->second.token != *state.answering) {
            ++it;
            continue;
        }
        // If 120 was asked for maxFPS and the answer reports 60, applying the change again would
        // alter the state, so the field counts as refused.
        if (it->second.change.applied(state.settings) != state.settings) refused.insert(it->first);
        it = pending.erase(it);
    }
    return refused;
}

bool SettingsLedger::expire(double now, double timeout) {
    auto before = pending.size();
    // An entry exactly as old as the timeout stays: sent at 10 with a timeout of 4, it survives 14
    // and goes after that.
    std::erase_if(pending, [&](const auto& item) { return now - item.second.sentAt > timeout; });
    return pending.size() != before;
}

std::optional<double> SettingsLedger::oldest() const {
    std::optional<double> oldest;
    for (const auto& [field, entry] : pending)
        if (!oldest || entry.sentAt < *oldest) oldest = entry.sentAt;
    return oldest;
}

} // namespace tovi
