#pragma once

// The program's windows: one QQuickWindow per window scene, each with its own QML engine and its
// own WindowSession over the one saved-Mac store. A new window comes from the app's menu; opened
// links and shortcut files go to the window that last had the focus. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

#include "AppLockGate.h"
#include "ScenePhases.h"
#include "WindowDiscovery.h"
#include "app/OpenedURLRouter.h"
#include "session/SessionEnvironment.h"

class QQmlApplicationEngine;
class QQuickWindow;

namespace tovi {

class SavedMacStore;
class WindowSession;

class AppWindows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
public:
    struct Seams {
        // A fresh session environment for each window.
        std::function<SessionEnvironment()> session;
        std::shared_ptr<Scheduler> worker;
        std::string deviceName;
        // Each window's browsers and path monitor: none unless given.
        WindowDiscovery::Seams discovery{};
        // Each window's Wake-on-LAN sender: none unless given.
        std::function<int(const std::vector<std::string>&, const std::vector<std::string>&)> wake{};
    };
    AppWindows(SavedMacStore& store, Seams seams, QObject* parent = nullptr);
    ~AppWindows() override;

    // Opens one more window; null when its view could not be loaded.
    Q_INVOKABLE QObject* newWindow();
    // Closes every window and ends the event loop.
    Q_INVOKABLE void quit();

    void open(const QUrl& url) { router_.open(url); }
    // The program was asked for again (a later start): the window that last had the focus comes
    // forward, out of its minimised state, and asks for the focus.
    void bringForward();
    std::size_t count() const { return windows_.size(); }
    QQuickWindow* window(std::size_t index) const;
    WindowSession* session(std::size_t index) const;

private:
    struct Window;
    void closed(Window* window);
    void closeAll();

    SavedMacStore& store_;
    Seams seams_;
    OpenedURLRouter router_;
    ScenePhases phases_;
    // While the app lock covers the windows, only its own views take input.
    std::unique_ptr<AppLockGate> lockGate_;
    std::vector<std::unique_ptr<Window>> windows_;
};

} // namespace tovi
