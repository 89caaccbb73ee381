/*
 * Turns whatever a surface sends into short text lines, so that a test can compare content and
 * order in one step. Events go in through `touch`, or through events a test builds itself, and
 * come out through callbacks that a test wires to a `Recorder`; `take` hands over the lines and
 * empties the log, so each check covers what happened since the last one. Numbers are printed to
 * four places, which makes the expected lines exact strings.
 */
#pragma once

// Shared pieces of the surface tests: an offscreen application, a 1000 x 500 window, and a
// recorder that writes every record the surfaces hand out into one ordered log of short lines.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>
#include <QTest>
#include <QtGui/private/qeventpoint_p.h>
#include <gtest/gtest.h>

#include "input/PointerPresence.h"
#include "input/TrackpadGestures.h"
#include "testing/OffscreenApp.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/ToviPencilEvent.h"

namespace tovi {

// Anything that would round to zero is printed as plain zero; otherwise -0.00003 would come out as
// "-0.0000" and fail to match "0.0000".
inline std::string num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", std::abs(v) < 5e-5 ? 0.0 : v);
    return buffer;
}

// The name tables are indexed by the enum values, so their order and length must follow the enums.
// An event that is none of the first four kinds is taken to be a key; `std::get` throws if it is
// not.
inline std::string line(const InputEvent& event) {
    static const char* actions[] = {"move", "leftDown", "leftUp", "rightDown", "rightUp"};
    static const char* phases[] = {"began", "ended", "momentumBegan", "momentumEnded"};
    if (const auto* p = std::get_if<InputCase::Pointer>(&event.value)) {
        return std::string(actions[int(p->action)]) + " " + num(p->x) + " " + num(p->y);
    }
    if (const auto* s = std::get_if<InputCase::Scroll>(&event.value)) {
        return "scroll " + num(s->x) + " " + num(s->y) + " " + num(s->dx) + " " + num(s->dy);
    }
    if (const auto* g = std::get_if<InputCase::ScrollGesture>(&event.value)) {
        return std::string(phases[int(g->phase)]) + " " + num(g->x) + " " + num(g->y);
    }
    if (const auto* t = std::get_if<InputCase::Text>(&event.value)) {
        // Backspace travels as the text "\b" and is spelled out to be readable in a failure
        // message.
        return t->text == "\b" ? "text <bs>" : "text " + t->text;
    }
    const auto& k = std::get<InputCase::Key>(event.value);
    return "key " + std::to_string(k.hidUsage) + (k.down ? " down " : " up ") + std::to_string(k.modifiers);
}

// One ordered log of everything a surface sent; `own` lines are recorded only when asked.
struct Recorder {
    std::vector<std::string> log;
    bool ownPointer = false;

    void send(const InputEvent& event) { log.push_back(line(event)); }
    void pencil(const ToviPencilEvent& e) {
        static const char* actions[] = {"move", "leftDown", "leftUp", "rightDown", "rightUp"};
        log.push_back(std::string("pen ") + actions[int(e.action)] + " " + num(e.x) + " " + num(e.y) + " p" +
                      num(e.pressure) + " t" + num(e.tiltX) + "," + num(e.tiltY));
    }
    void own(std::optional<InputPoint> at, PointerPresence::Origin origin) {
        // Off by default so that tests of other things need not list own-pointer lines.
        if (!ownPointer) return;
        static const char* origins[] = {"trackpad", "pictureTrackpad", "pencil", "none"};
        log.push_back(std::string("own ") + origins[int(origin)] + (at ? " " + num(at->x) + " " + num(at->y) : ""));
    }
    // Accepts every gesture. A gesture without a finger count is logged with 0.
    bool gesture(const TrackpadGesture& g) {
        log.push_back("gesture " + g.gesture + " " + std::to_string(g.fingers.value_or(0)));
        return true;
    }
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Lines = std::vector<std::string>;

// The window is sized but not shown; a test that needs real delivery or frames shows it. The
// content item is sized directly, so it does not depend on the window being shown.
inline std::unique_ptr<QQuickWindow> testWindow(QSize size = {1000, 500}) {
    auto window = std::make_unique<QQuickWindow>();
    window->resize(size);
    window->contentItem()->setSize(size);
    return window;
}

// A touch screen for synthetic touches, registered once.
inline QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A touch event with chosen points and timestamp (milliseconds), sent straight to `item`.
struct TouchPoint {
    int id;
    QEventPoint::State state;
    QPointF at;
};
inline void touch(QQuickItem* item, QEvent::Type type, std::vector<TouchPoint> points, quint64 ms) {
    QList<QEventPoint> list;
    for (const auto& p : points) {
        QEventPoint point(p.id, p.state, item->mapToScene(p.at), item->mapToScene(p.at));
        // The event skips the window, which would normally work out positions relative to the
        // item, so the local position is filled in here. Scene and global positions are both set
        // to the scene point.
        QMutableEventPoint::setPosition(point, p.at);
        list.push_back(point);
    }
    QTouchEvent event(type, touchScreen(), Qt::NoModifier, list);
    event.setTimestamp(ms);
    QCoreApplication::sendEvent(item, &event);
}

} // namespace tovi
