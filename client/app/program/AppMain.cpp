// velnor-tovi-remote: the program a person starts. One window to begin with, more from the app's
// menu; links and shortcut files given to a second start are handed to this one.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

#include "AppOptions.h"
#include "AppWindows.h"
#include "ToviAppLockController.h"
#include "ToviShortcutStore.h"
#include "ToviStyle.h"
#include "ToviWakeOnLAN.h"
#include "app/InstanceHandOver.h"
#include "app/QtTexts.h"
#include "app/StopSignals.h"
#include "connect/KeyStore.h"
#include "connect/store/SavedMacStore.h"
#include "tovi/session/DeviceName.h"
#include "video/DrawingBackend.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace {

int run(int argc, char** argv) {
    using namespace tovi;
    QGuiApplication app(argc, argv);
    // A logout's SIGTERM (or `kill`, Ctrl+C) ends the program as its menu's "結束" does; until the
    // windows exist, the request waits in the event loop.
    StopSignals stopSignals;
    QGuiApplication::setApplicationName("velnor-tovi-remote");
    QGuiApplication::setApplicationDisplayName("Velnor Tovi");
    // The desktop entry (the package's, or the one the key-store plug-in writes for a build-tree
    // program), so the desktop ties the windows to it and its icon.
    QGuiApplication::setDesktopFileName("app.velnor.tovi.remote");
    QQuickStyle::setStyle("Basic");
    QtTexts::install(app);

    const auto parsed = parseAppOptions(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (const auto* usage = std::get_if<AppUsage>(&parsed)) {
        std::fputs(qPrintable(usage->text), stderr);
        return QCoreApplication::arguments().contains("--help") ? 0 : 2;
    }
    const auto& options = std::get<AppOptions>(parsed);

    // A start over a settings file of its own is an instance of its own.
    const QString profile = options.settingsFile ? QFileInfo(*options.settingsFile).absoluteFilePath() : QString();
    auto claim = InstanceHandOver::claim(InstanceHandOver::defaultRuntimeFolder(), options.opened, profile);
    if (std::holds_alternative<InstanceHandOver::HandedOver>(claim)) return 0;
    std::unique_ptr<InstanceHandOver> handOver;
    if (auto* failed = std::get_if<InstanceHandOver::Failed>(&claim)) {
        std::fprintf(stderr, "velnor-tovi-remote: %s; this start keeps its links to itself\n", qPrintable(failed->text));
    } else {
        handOver = std::move(std::get<std::unique_ptr<InstanceHandOver>>(claim));
    }
    // The faces' files are read meanwhile; the window's first use of the style waits for them.
    ToviStyle::prepareFonts();

    std::unique_ptr<SavedMacStore> ownStore;
    if (options.settingsFile) ownStore = std::make_unique<SavedMacStore>(*options.settingsFile);
    SavedMacStore& store = ownStore ? *ownStore : SavedMacStore::shared();

    std::shared_ptr<DeviceIdentity> identity;
    if (options.deviceKey)
        identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>(options.deviceKey->toStdString()));
    const std::string settingsFile = options.settingsFile ? options.settingsFile->toStdString() : std::string();

    ToviAppLockController::prepareShared([settingsFile] { return ToviAppLockController::desktop(settingsFile); });
    if (options.settingsFile) ToviShortcutStore::prepareShared(*options.settingsFile);
    // Without a GPU the windows are drawn by the software scene graph (before the first window).
    DrawingBackend::pick();
    AppWindows windows(store, {[identity, settingsFile] {
                                   auto environment = SessionEnvironment::desktop();
                                   if (identity) environment.identity = identity;
                                   environment.settingsFile = settingsFile;
                                   return environment;
                               },
                               std::make_shared<ThreadScheduler>("tovi.pairing"),
                               DeviceName::thisComputer(), WindowDiscovery::Seams::desktop(),
                               ToviWakeOnLAN::send});
    if (!windows.newWindow()) {
        std::fputs("velnor-tovi-remote: the window could not be shown\n", stderr);
        return 1;
    }
    QObject::connect(&stopSignals, &StopSignals::stopAsked, &windows, &AppWindows::quit);
    for (const auto& url : options.opened) windows.open(url);
    if (handOver) {
        QObject::connect(handOver.get(), &InstanceHandOver::opened, &windows, [&windows](const QUrl& url) { windows.open(url); });
        QObject::connect(handOver.get(), &InstanceHandOver::reached, &windows, [&windows] { windows.bringForward(); });
    }
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    const int code = run(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    // Some of Qt 6.4's audio back ends abort in exit-time destructors: leave without them.
    std::_Exit(code);
}
