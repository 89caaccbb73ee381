#pragma once

// The one application object of a kit test program, offscreen unless a display test asks for
// more. It is never destroyed: tearing Qt's font caches down at exit is not what these tests test.

#include <QGuiApplication>

namespace tovi::test {

inline QGuiApplication& kitApp() {
    static int argc = 1;
    static char name[] = "tovi-kit-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

} // namespace tovi::test
