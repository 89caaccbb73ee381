// The session state that the stream screen reads and writes: the app list, the host's settings
// report, the person's window order for this Mac and the marks of the person's last action.

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <QSettings>

#include "session/SessionCore.h"
#include "session/StreamClient.h"

namespace tovi {
namespace {

// Caps the saved order per Mac; orderedWindows and moveWindow do not apply it.
constexpr std::size_t windowOrderLimit = 64;

// An empty path selects the user's own settings file in INI format. Each call opens a new object,
// which the caller owns.
std::unique_ptr<QSettings> openSettings(const std::string& file) {
    if (file.empty()) return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "velnor", "tovi");
    return std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
}

QString orderKey(const std::string& macName) { return "VelnorTovi.windowOrder." + QString::fromStdString(macName); }

// The low 32 bits of one stored element, or nothing when it is not an integer. The settings file
// gives a list back as text elements (or, for a single element, as the typed value written).
std::optional<std::uint32_t> storedID(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        // The cast keeps the low 32 bits, so a stored -1 becomes 4294967295, the same as its text
        // form gives below.
        return static_cast<std::uint32_t>(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return static_cast<std::uint32_t>(value.toULongLong());
    case QMetaType::QString: break;
    default: return std::nullopt;
    }
    // Decimal digits with an optional minus sign, of any length, reduced modulo 2^32 as they are read.
    const auto text = value.toString();
    const bool negative = text.startsWith(u'-');
    const auto digits = QStringView(text).mid(negative ? 1 : 0);
    if (digits.isEmpty()) return std::nullopt;
    // Unsigned arithmetic wraps, so no length of digits overflows: "4294967297" gives 1, and "-1"
    // gives 0 - 1 = 4294967295. A lone minus sign has already been turned away as empty.
    std::uint32_t low = 0;
    for (const auto c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        low = low * 10u + static_cast<std::uint32_t>(c.unicode() - u'0');
    }
    return negative ? 0u - low : low;
}

// The stored order: anything but a list of integers is no order.
std::vector<std::uint32_t> storedOrder(const QVariant& value) {
    const auto type = value.typeId();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList) return {};
    std::vector<std::uint32_t> order;
    for (const auto& element : value.toList()) {
        const auto id = storedID(element);
        // One bad element discards the whole list, so a partly read order is not applied.
        if (!id) return {};
        order.push_back(*id);
    }
    return order;
}

} // namespace

// Only away sessions are limited: over the internet regardless of the setting, over a VPN unless
// the person allowed high refresh, and not when dialled by address.
bool StreamClient::limitsFrameRate(bool highRefreshOverVPN) const {
    if (!session_) return false;
    const auto* away = std::get_if<RemoteRoute>(&session_->route.value);
    if (!away) return false;
    switch (away->kind) {
    case RemoteRoute::Kind::internet: return true;
    case RemoteRoute::Kind::vpn: return !highRefreshOverVPN;
    case RemoteRoute::Kind::address: return false;
    }
    return false;
}

bool StreamClient::highRefreshOverVPN() const {
    return openSettings(core_->env.settingsFile)->value("VelnorTovi.highRefreshOverVPN", false).toBool();
}

void StreamClient::appsListed(const std::vector<AppInfo>& apps) {
    if (apps == apps_) return;
    apps_ = apps;
    emit published("apps", static_cast<qlonglong>(apps_.size()));
    emit stateChanged();
}

void StreamClient::settingsReported(const HostSettingsState& state) {
    hostSettings_ = state;
    // The empty variant tells only that the report changed; the values are in hostSettings_. Equal
    // reports are announced too.
    emit published("hostSettings", QVariant());
    emit stateChanged();
}

void StreamClient::loadWindowOrder() {
    std::vector<std::uint32_t> order;
    // With no Mac name the order stays empty, which clears the order of the Mac shown before.
    if (!state_.macName.empty()) order = storedOrder(openSettings(core_->env.settingsFile)->value(orderKey(state_.macName)));
    if (order == windowOrder_) return;
    windowOrder_ = std::move(order);
    emit published("windowOrder", static_cast<qlonglong>(windowOrder_.size()));
    emit stateChanged();
}

// Windows named in windowOrder_ come first in that order, the rest follow as the host listed them.
// Order 5, 9, 3 with windows 3, 5, 7 gives 5, 3, 7. The taken marks keep a repeated id in the
// order from showing a window twice.
std::vector<WindowInfo> StreamClient::orderedWindows() const {
    // Linear in the windows and the order: a host may list thousands.
    std::unordered_map<std::uint32_t, std::size_t> at;
    at.reserve(state_.windows.size());
    for (std::size_t i = 0; i < state_.windows.size(); ++i) at.emplace(state_.windows[i].id, i);
    std::vector<WindowInfo> out;
    out.reserve(state_.windows.size());
    std::vector<bool> taken(state_.windows.size(), false);
    for (const auto id : windowOrder_) {
        const auto found = at.find(id);
        if (found == at.end() || taken[found->second]) continue;
        taken[found->second] = true;
        out.push_back(state_.windows[found->second]);
    }
    std::unordered_set<std::uint32_t> ordered(windowOrder_.begin(), windowOrder_.end());
    for (const auto& window : state_.windows)
        if (!ordered.count(window.id)) out.push_back(window);
    return out;
}

// target is the index the window ends up at. Moving 1 to index 2 in 1, 2, 3, 4 leaves 2, 3, 4
// after the erase and 2, 3, 1, 4 after the insert. The new order holds listed windows only, and
// saving it is left to persistWindowOrder.
void StreamClient::moveWindow(std::uint32_t windowID, int target) {
    // Comes before the checks, so a move that changes nothing still counts as the person's action.
    noteAction();
    std::vector<std::uint32_t> ids;
    for (const auto& window : orderedWindows()) ids.push_back(window.id);
    const auto found = std::find(ids.begin(), ids.end(), windowID);
    if (found == ids.end() || target < 0 || target >= static_cast<int>(ids.size())) return;
    // Taken before the erase, which invalidates the iterator.
    const auto from = static_cast<int>(found - ids.begin());
    if (from == target) return;
    ids.erase(found);
    ids.insert(ids.begin() + target, windowID);
    windowOrder_ = std::move(ids);
    emit published("windowOrder", static_cast<qlonglong>(windowOrder_.size()));
    emit stateChanged();
}

void StreamClient::persistWindowOrder() {
    if (state_.macName.empty()) return;
    auto listed = [this](std::uint32_t id) {
        return std::any_of(state_.windows.begin(), state_.windows.end(), [id](const auto& w) { return w.id == id; });
    };
    // Listed windows go first so that the cap cuts absent ones before them: 60 listed and 10
    // absent ids keep all 60 and the first 4 absent. Both groups keep their relative order.
    std::vector<std::uint32_t> order;
    for (const auto id : windowOrder_)
        if (listed(id)) order.push_back(id);
    for (const auto id : windowOrder_)
        if (!listed(id)) order.push_back(id);
    if (order.size() > windowOrderLimit) order.resize(windowOrderLimit);
    QVariantList stored;
    // Stored as a signed 64-bit number, so ids above 2147483647 do not turn negative.
    for (const auto id : order) stored.append(static_cast<qlonglong>(id));
    auto settings = openSettings(core_->env.settingsFile);
    settings->setValue(orderKey(state_.macName), stored);
    settings->sync();
    // The order in memory takes on the regrouped and capped form, so it agrees with what was just
    // stored.
    if (order != windowOrder_) {
        windowOrder_ = std::move(order);
        emit published("windowOrder", static_cast<qlonglong>(windowOrder_.size()));
        emit stateChanged();
    }
}

// Uses the main scheduler's clock, as the reconnect times do, so the two can be compared.
void StreamClient::noteAction() { lastActionAt_ = core_->env.main->now().count(); }

} // namespace tovi
