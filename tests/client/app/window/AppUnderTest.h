#pragma once

// Test support: the program's windows in this process over a test folder's settings file and
// device key, driven by mouse and keys, with screenshots saved to build/screenshots/.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "AppWindows.h"
#include "ToviAppLockController.h"
#include "ToviStyle.h"
#include "WindowSession.h"
#include "connect/KeyStore.h"
#include "connect/store/SavedMacStore.h"
#include "screens/tour/TourStore.h"
#include "testing/QuickItems.h"

namespace tovi::testing {

// The program's windows over a test folder's settings file and device key, as the program makes them.
// The onboarding tour counts as finished unless `tourSeen` is false, so that a first run's tour
// covers no screen a test drives.
inline std::unique_ptr<AppWindows> programWindows(SavedMacStore& store, const std::filesystem::path& folder,
                                                  std::string deviceName, WindowDiscovery::Seams discovery = {},
                                                  bool tourSeen = true) {
    auto identity = std::make_shared<DeviceIdentity>(std::make_shared<FileKeyStore>(folder / "device.key"));
    const auto settings = (folder / "settings.conf").string();
    if (tourSeen) TourStore::markFinished(*PreferenceStore::file(settings));
    return std::make_unique<AppWindows>(store, AppWindows::Seams{[identity, settings] {
                                                                     auto environment = SessionEnvironment::desktop();
                                                                     environment.identity = identity;
                                                                     environment.settingsFile = settings;
                                                                     return environment;
                                                                 },
                                                                 std::make_shared<ThreadScheduler>("test.pairing"),
                                                                 std::move(deviceName), std::move(discovery)});
}

// The program's application object as a test makes it: the kit's controls style (set once per
// process) and the kit's fonts.
inline std::unique_ptr<QGuiApplication> programApplication() {
    static int argc = 1;
    static char name[] = "app-under-test";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    static const bool styled = [] {
        QQuickStyle::setStyle("Basic");
        return true;
    }();
    (void)styled;
    ToviStyle::registerFont();
    return app;
}

class AppUnderTest {
public:
    explicit AppUnderTest(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(shots_);
    }
    ~AppUnderTest() {
        windows.reset();
        store.reset();
        app_.reset();
    }

    // The application object; made apart from start() so a test can first move into a namespace.
    void makeApplication() {
        app_ = programApplication();
        store = std::make_unique<SavedMacStore>(QString::fromStdString((folder_ / "settings.conf").string()));
    }

    // One window of a fresh program over the same settings and key.
    void start(WindowDiscovery::Seams discovery = {}) {
        windows.reset();
        const auto settings = (folder_ / "settings.conf").string();
        // The lock switch is read from this test's settings, never from the user's own.
        ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
        // A device that has saved Macs has its key: without one the start forgets them.
        ASSERT_TRUE(std::holds_alternative<RemoteIdentity>(
            DeviceIdentity(std::make_shared<FileKeyStore>(folder_ / "device.key")).loadOrCreate()));
        windows = programWindows(*store, folder_, "Test Computer", std::move(discovery), tourSeen);
        ASSERT_TRUE(windows->newWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }

    QQuickWindow* window() const { return windows->window(0); }
    WindowSession& session() const { return *windows->session(0); }
    QQuickItem* item(const QString& name) const { return findItem(window()->contentItem(), name); }
    bool shows(const QString& name, int milliseconds = 15'000) const {
        return waitFor([&] { return item(name) != nullptr; }, milliseconds);
    }
    bool gone(const QString& name) const {
        return waitFor([&] { return item(name) == nullptr; });
    }
    // Clicks the middle of the named item once it shows.
    bool click(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
        if (!shows(name)) return false;
        QTest::qWait(100); // let a new item be laid out before its middle is taken
        auto* found = item(name);
        if (!found) return false;
        QTest::mouseClick(window(), button, {}, found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint());
        return true;
    }
    // Replaces the focused field's text as a person would: select all, then type.
    void type(const QString& text) {
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Backspace);
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void setDark(bool dark) {
        auto* engine = qmlEngine(window());
        ASSERT_TRUE(engine);
        auto* style = engine->singletonInstance<QObject*>(qmlTypeId("Tovi.Interface", 1, 0, "ToviStyle"));
        ASSERT_TRUE(style);
        style->setProperty("dark", dark);
    }
    QImage shot(const std::string& file) {
        QTest::qWait(300);
        const auto image = window()->grabWindow();
        image.save(QString::fromStdString((shots_ / file).string()));
        return image;
    }

    std::unique_ptr<SavedMacStore> store;
    std::unique_ptr<AppWindows> windows;
    // False: the program starts as a first run would, with the tour still owed.
    bool tourSeen = true;

private:
    std::filesystem::path folder_;
    std::filesystem::path shots_ = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace tovi::testing
