#pragma once

// Test support: pressing a control of a sheet as a person would: its scrolling column moved until
// the control is in view, then one click in its middle, never taken for the second click of a
// double click.

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>

#include "AppUnderTest.h"

namespace tovi::testing {

// Scrolls the column holding the item until the item is in view.
inline void scrollIntoView(QQuickItem* item) {
    for (auto* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable")) continue;
        auto* content = up->property("contentItem").value<QQuickItem*>();
        const double y = item->mapToItem(content, QPointF(0, 0)).y();
        const double most = std::max(0.0, up->property("contentHeight").toDouble() - up->height());
        up->setProperty("contentY", std::clamp(y - 60, 0.0, most));
        QTest::qWait(50);
        return;
    }
}

inline bool pressInSheet(AppUnderTest& app, const QString& name) {
    if (!app.shows(name)) return false;
    // A press where the last one was would be read as its double click.
    static QString last;
    if (last == name) QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    last = name;
    scrollIntoView(app.item(name));
    // A step that just came in may still be sliding or laying out: click once it holds still.
    QPointF was(-1e9, -1e9);
    for (int round = 0; round < 40; ++round) {
        auto* item = app.item(name);
        if (!item) return false;
        const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (now == was) break;
        was = now;
        QTest::qWait(40);
    }
    return app.click(name);
}

} // namespace tovi::testing
