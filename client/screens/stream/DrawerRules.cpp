/*
 * Splits a host's apps into those with windows and those without, filters both by the same search,
 * and picks the window a tap brings up. Window grouping and the open/closed decision go by bundle
 * ID, while searching and sorting go by display name. Sorting cuts names into text and digit
 * chunks and compares them pairwise. The functions share no state; each works on the lists passed
 * in.
 */
#include "screens/stream/DrawerRules.h"

#include <algorithm>

#include <QString>

namespace tovi::DrawerRules {
namespace {

QString trimmed(const std::string& text) {
    QString out = QString::fromStdString(text);
    qsizetype start = 0, end = out.size();
    while (start < end && (out[start] == ' ' || out[start] == '\t')) ++start;
    while (end > start && (out[end - 1] == ' ' || out[end - 1] == '\t')) --end;
    return out.mid(start, end - start);
}

// Splits at the edges of digit runs.
std::vector<QStringView> chunks(const QString& text) {
    // "app 10" gives "app " and "10"; an empty text gives no chunks. The views point into `text`,
    // so the string must outlive the result.
    std::vector<QStringView> out;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i)
        if (i == text.size() || text[i].isDigit() != text[i - 1].isDigit()) {
            out.push_back(QStringView(text).mid(start, i - start));
            start = i;
        }
    return out;
}

// Digit runs by value (leading zeros aside), then by length.
int compareNumbers(QStringView a, QStringView b) {
    // The last digit stays even when it is zero, so "000" becomes "0" and not an empty run.
    auto strip = [](QStringView v) {
        qsizetype i = 0;
        while (i + 1 < v.size() && v[i] == '0') ++i;
        return v.mid(i);
    };
    const auto x = strip(a), y = strip(b);
    // Without leading zeros the longer run is the larger number, and equal lengths compare digit
    // by digit. Nothing is converted to an integer, so a run of any length cannot overflow.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (const int c = x.compare(y); c != 0) return c;
    // Equal values fall back to the written length, putting "7" before "007".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

bool passes(const std::string& name, const std::string& search) {
    const auto needle = trimmed(search);
    return needle.isEmpty() || QString::fromStdString(name).contains(needle, Qt::CaseInsensitive);
}

std::vector<OpenApp> openApps(const std::vector<WindowInfo>& windows, const std::string& search) {
    std::vector<OpenApp> apps;
    for (const auto& window : windows) {
        auto found = std::find_if(apps.begin(), apps.end(), [&](const OpenApp& app) { return app.bundleID == window.bundleID; });
        if (found == apps.end()) {
            apps.push_back({window.bundleID, window.appName, {}});
            // The push may reallocate the vector and invalidate `found`, so it is taken again
            // before the window is added.
            found = std::prev(apps.end());
        }
        found->windows.push_back(window);
    }
    // Filtering looks at the app name, which is that of its first window; a matching app keeps all
    // its windows.
    std::erase_if(apps, [&](const OpenApp& app) { return !passes(app.name, search); });
    return apps;
}

std::vector<AppInfo> closedApps(const std::vector<AppInfo>& apps, const std::vector<WindowInfo>& windows,
                                const std::string& search) {
    std::vector<AppInfo> out;
    for (const auto& app : apps) {
        const bool open = std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.bundleID == app.bundleID; });
        if (!open && passes(app.name, search)) out.push_back(app);
    }
    // Names that compare equal, such as two differing in letter case alone, keep the order of the
    // host's list.
    std::stable_sort(out.begin(), out.end(), [](const AppInfo& a, const AppInfo& b) { return namesInOrder(a.name, b.name); });
    return out;
}

bool namesInOrder(const std::string& a, const std::string& b) {
    const QString x = QString::fromStdString(a), y = QString::fromStdString(b);
    const auto left = chunks(x), right = chunks(y);
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        // Values are compared when both chunks are digits; a digit chunk against a text chunk is
        // compared as text.
        const bool numbers = !left[i].isEmpty() && left[i][0].isDigit() && !right[i].isEmpty() && right[i][0].isDigit();
        const int c = numbers ? compareNumbers(left[i], right[i])
                              : left[i].compare(right[i], Qt::CaseInsensitive);
        if (c != 0) return c < 0;
    }
    // All shared chunks are equal here, so the name with fewer chunks goes first: "App" before
    // "App 2".
    return left.size() < right.size();
}

std::optional<std::string> activeBundleID(const std::vector<WindowInfo>& windows, const StreamSource& active) {
    const auto id = active.windowID();
    if (!id) return std::nullopt;
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.id == *id; });
    if (found == windows.end()) return std::nullopt;
    return found->bundleID;
}

std::optional<std::uint32_t> target(const OpenApp& app, const StreamSource& active) {
    if (app.windows.empty()) return std::nullopt;
    if (const auto id = active.windowID()) {
        // With three windows and the last one shown, k is 2 and (2 + 1) % 3 gives the first again;
        // a single window yields itself.
        for (std::size_t k = 0; k < app.windows.size(); ++k)
            if (app.windows[k].id == *id) return app.windows[(k + 1) % app.windows.size()].id;
    }
    return app.windows.front().id;
}

std::string windowCount(std::size_t count) {
    return count == 1 ? "1 window" : std::to_string(count) + " windows";
}

} // namespace tovi::DrawerRules
