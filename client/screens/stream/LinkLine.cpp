/*
 * Keeps the line's state between calls, so a report that briefly drops out neither blinks nor is
 * announced twice.
 */
#include "screens/stream/LinkLine.h"

namespace tovi {

std::optional<std::string> LinkLine::update(const std::optional<std::string>& report, bool allowed, double now) {
    if (report) {
        text = report;
        clearedAt.reset();
        visible = allowed;
        // A report arriving while covered is announced later, once it is allowed.
        if (allowed && !announced) {
            announced = true;
            return report;
        }
        return std::nullopt;
    }
    if (text) {
        if (!clearedAt) clearedAt = now;
        // Cleared at 10, the line goes at 12, or at once when covered.
        if (now < *clearedAt + linger && allowed) {
            visible = true;
            if (announced) return std::nullopt;
            announced = true;
            return text;
        }
        text.reset();
        clearedAt.reset();
        announced = false;
        visible = false;
        return std::nullopt;
    }
    visible = false;
    return std::nullopt;
}

} // namespace tovi
