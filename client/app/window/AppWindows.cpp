#include "AppWindows.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/QQmlExtensionPlugin>

#include "ToviAppLockController.h"
#include "WindowSession.h"
#include "app/StopSignals.h"
#include "screens/connect/AwayStep.h"
#include "screens/menus/MacMenuHub.h"
#include "screens/stream/ScreenEngine.h"
#include "screens/stream/ScreenRateFollowing.h"
#include "screens/stream/StreamScreenModel.h"
#include "session/PreferenceStore.h"

// The app lock's views, over every window.
Q_IMPORT_QML_PLUGIN(Tovi_FeaturesPlugin)

namespace tovi {

struct AppWindows::Window {
    std::unique_ptr<WindowSession> session;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QPointer<QQuickWindow> window;
};

AppWindows::AppWindows(SavedMacStore& store, Seams seams, QObject* parent)
    : QObject(parent), store_(store), seams_(std::move(seams)) {
    // The remote-access guide's step lives in the program's settings file.
    AwayStep::shared().use(PreferenceStore::file(seams_.session ? seams_.session().settingsFile : std::string()));
    lockGate_ = std::make_unique<AppLockGate>(ToviAppLockController::shared());
    // Every change of the program's scene phase goes to the app lock, in order; the first phase does not.
    connect(&phases_, &ScenePhases::phaseChanged, this, [](ScenePhase phase) { ToviAppLockController::shared().handleScenePhase(phase); });
    // Each window's session learns whether the program is in the background.
    connect(&phases_, &ScenePhases::phaseChanged, this, [this](ScenePhase phase) {
        for (auto& window : windows_) window->session->applicationStateChanged(phase != ScenePhase::background);
    });
}

AppWindows::~AppWindows() { closeAll(); }

void AppWindows::closeAll() {
    // Out of the list before they go: a window going away changes the scene phase, which is
    // handed to the windows still listed.
    auto closing = std::move(windows_);
    windows_.clear();
    for (auto& window : closing) router_.remove(window->session.get());
    closing.clear();
}

QObject* AppWindows::newWindow() {
    auto window = std::make_unique<Window>();
    auto* raw = window.get();
    WindowSession::Seams seams{seams_.session(), seams_.worker, seams_.deviceName,
                               [raw] {
                                   const auto* screen = raw->window ? raw->window->screen() : QGuiApplication::primaryScreen();
                                   return screen ? std::max(30, static_cast<int>(screen->refreshRate())) : 60;
                               },
                               seams_.discovery, seams_.wake};
    window->session = std::make_unique<WindowSession>(store_, std::move(seams));
    window->engine = std::make_unique<QQmlApplicationEngine>();
    prepareScreenEngine(*window->engine, *static_cast<StreamScreenModel*>(window->session->screenModel()));
    window->engine->setInitialProperties({{"session", QVariant::fromValue<QObject*>(window->session.get())},
                                          {"windows", QVariant::fromValue<QObject*>(this)}});
    window->engine->load(QUrl("qrc:/Tovi/App/AppWindow.qml"));
    if (window->engine->rootObjects().isEmpty()) return nullptr;
    window->window = qobject_cast<QQuickWindow*>(window->engine->rootObjects().first());
    if (!window->window) return nullptr;
    // The viewport's frame rate follows the screen showing the window.
    followScreenRate(*window->window, *static_cast<StreamScreenModel*>(window->session->screenModel()));
    auto* handler = window->session.get();
    connect(window->window, &QWindow::activeChanged, this, [this, raw, handler] {
        if (raw->window && raw->window->isActive()) router_.focus(handler);
    });
    connect(window->window, &QWindow::visibleChanged, this, [this, raw](bool visible) {
        // A closed window is hidden; it goes later, outside its own event. Closing sends nothing
        // to its Mac: the session ends with the window.
        if (!visible) QMetaObject::invokeMethod(this, [this, raw] { closed(raw); }, Qt::QueuedConnection);
        MacMenuHub::shared().rebuild(); // the count of open windows changed
    });
    router_.focus(handler);
    MacMenuHub::shared().session(window->session->macMenus(), window->window);
    phases_.watch(window->window);
    auto* shown = window->window.data();
    windows_.push_back(std::move(window));
    return shown;
}

void AppWindows::closed(Window* window) {
    const auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
    if (found == windows_.end()) return;
    router_.remove((*found)->session.get());
    auto closing = std::move(*found);
    windows_.erase(found);
    // The program ends with its last window, in bounded time whatever that window still does.
    if (windows_.empty()) StopSignals::ending();
    closing.reset();
    if (windows_.empty()) QCoreApplication::quit();
}

void AppWindows::quit() {
    // Later: the menu that asked is part of a window about to go.
    QMetaObject::invokeMethod(this, [this] {
        StopSignals::ending();
        closeAll();
        QCoreApplication::quit();
    }, Qt::QueuedConnection);
}

void AppWindows::bringForward() {
    const auto* focused = router_.focused();
    const auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->session.get() == focused; });
    if (found == windows_.end() || !(*found)->window) return;
    auto* window = (*found)->window.data();
    if (window->windowStates() & Qt::WindowMinimized) window->showNormal();
    window->raise();
    window->requestActivate();
}

QQuickWindow* AppWindows::window(std::size_t index) const {
    return index < windows_.size() ? windows_[index]->window.data() : nullptr;
}

WindowSession* AppWindows::session(std::size_t index) const {
    return index < windows_.size() ? windows_[index]->session.get() : nullptr;
}

} // namespace tovi
