#pragma once

// Qt Quick test helpers for window tests: find a visible item by object name, and wait on the
// event loop for a condition (bounded).

#include <QQuickItem>
#include <QString>
#include <QTest>

namespace tovi::testing {

inline QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

template <typename Done>
bool waitFor(Done done, int milliseconds = 15'000) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (done()) return true;
        QTest::qWait(20);
    }
    return done();
}

} // namespace tovi::testing
