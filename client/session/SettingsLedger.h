#pragma once

// The host's last settings report with the device's unanswered change requests laid over it.
// The Mac is the authority: a request shows its value at once, and the Mac's answer (naming the
// request's token) or the request's expiry settles it. Pure value; main thread in practice.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "tovi/settings/HostSettingsChange.h"
#include "tovi/settings/HostSettingsState.h"

namespace tovi {

enum class SettingsField { maxFPS, bitrate, captureScale, prioritizeSpeed, virtualDisplay, directWireless };

inline constexpr std::array<SettingsField, 6> allSettingsFields{
    SettingsField::maxFPS,         SettingsField::bitrate,        SettingsField::captureScale,
    SettingsField::prioritizeSpeed, SettingsField::virtualDisplay, SettingsField::directWireless};

// The fields a change sets, in the order of allSettingsFields; the token is not a field.
std::vector<SettingsField> fieldsOf(const HostSettingsChange& change);
// A change that sets only `field`, to the value `change` asks for.
HostSettingsChange onlyField(const HostSettingsChange& change, SettingsField field);

struct SettingsLedger {
    struct Entry {
        HostSettingsChange change; // only this field, no token
        std::int64_t token = 0;
        double sentAt = 0;         // uptime seconds
        bool operator==(const Entry&) const = default;
    };

    std::optional<HostSettingsState> host;
    std::map<SettingsField, Entry> pending;

    // The report with every pending value laid over it; absent before the first report.
    std::optional<StreamSettings> displayed() const;
    // Records the parts of `change` that would change what is displayed and returns the request
    // to send under `token`, or nothing when there is nothing to send.
    std::optional<HostSettingsChange> pick(const HostSettingsChange& change, std::int64_t token, double now);
    // Stores a report and settles the entries it answers; returns the fields the Mac refused.
    std::set<SettingsField> receive(const HostSettingsState& state);
    // Drops the entries older than `timeout`; true when any was dropped.
    bool expire(double now, double timeout);
    // The sentAt of the oldest pending entry.
    std::optional<double> oldest() const;

    bool operator==(const SettingsLedger&) const = default;
};

} // namespace tovi
