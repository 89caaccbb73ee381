/*
 * Keeps a bounded, process-wide list of the posted lines, and raises the alert only for a given
 * item while accessibility is active.
 */
#include "screens/common/Announcer.h"

#include <QAccessible>

namespace tovi {
namespace {

constexpr std::size_t kept = 32;

std::deque<QString>& history() {
    static std::deque<QString> lines;
    return lines;
}

} // namespace

void Announcer::post(QObject* item, const QString& text) {
    if (text.isEmpty()) return;
    auto& lines = history();
    lines.push_back(text);
    // A 33rd line pushes out the oldest, so at most 32 remain.
    if (lines.size() > kept) lines.pop_front();
    if (item && QAccessible::isActive()) {
        QAccessibleEvent alert(item, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

const std::deque<QString>& Announcer::posted() { return history(); }

void Announcer::forgetPosted() { history().clear(); }

} // namespace tovi
