// A Mac that sends a new menu bar again and again: the window's menu bar and the menu button
// build the menus afresh each time and keep nothing of the versions before, and the session's end
// gives back what the menus held.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

#include "screens/menus/MacMenuHub.h"
#include "screens/menus/MacMenuModel.h"
#include "session/MenuFetcher.h"
#include "support/PortFixture.h"
#include "testing/Footprint.h"
#include "testing/OffscreenApp.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)

namespace tovi {
namespace {

MacMenu menuBar(std::int64_t version) {
    MacMenu out;
    out.version = version;
    out.app = "Finder";
    std::vector<MacMenuItem> menus;
    for (const char* title : {"Finder", "File", "Edit", "View", "Go", "Window", "Help", "Extras"}) {
        MacMenuItem item;
        item.id = std::to_string(menus.size() + 1);
        item.title = title;
        menus.push_back(item);
    }
    out.menus = std::move(menus);
    return out;
}

constexpr const char* scene = R"(
import QtQuick
import QtQuick.Controls
import Tovi.Screens
Item {
    id: root
    property var menus
    MenuBar {
        id: bar
        Menu { title: "View"; objectName: "view" }
        Menu { title: "Window"; objectName: "window" }
    }
    MacMenuBarInsert { bar: bar; menus: root.menus }
    MacMenuButton { menus: root.menus }
}
)";

struct MacMenuFloodTest : ::testing::Test {
    testing::PortFixture port;
    std::shared_ptr<MenuFetcher> fetcher = std::make_shared<MenuFetcher>(port.port());
    std::unique_ptr<MacMenuModel> model;
    QObject window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;

    void SetUp() override {
        testing::liveObjects();
        MacMenuHub::shared().applicationWindows = [this] { return std::vector<QObject*>{&window}; };
        model = std::make_unique<MacMenuModel>(fetcher);
        fetcher->changed = [this] { model->menusChanged(); };
        MacMenuHub::shared().session(model.get(), &window);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath("qrc:/");
        QQmlComponent component(engine.get());
        component.setData(scene, QUrl::fromLocalFile("/menu-scene.qml"));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.createWithInitialProperties({{"menus", QVariant::fromValue<QObject*>(model.get())}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
    }
    void TearDown() override {
        root.reset();
        engine.reset();
        model.reset();
        MacMenuHub::shared().applicationWindows = [] { return std::vector<QObject*>(); };
    }
    // Deferred deletions done and the script heap collected: what is left is really held.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            engine->collectGarbage();
        }
    }
    void versions(std::int64_t from, std::int64_t to) {
        for (auto version = from; version < to; ++version) {
            fetcher->receiveMenus(menuBar(version));
            if (version % 25 == 0) settle();
        }
        settle();
    }
};

TEST_F(MacMenuFloodTest, NewMenuBarsKeepNothingOfTheOldOnesAndTheSessionsEndFreesThem) {
    settle();
    const auto empty = testing::liveObjects();
    versions(1, 21);
    const auto warm = testing::liveObjects();
    const auto warmBytes = testing::residentBytes();
    versions(21, 421);
    const auto flooded = testing::liveObjects();
    const auto floodedBytes = testing::residentBytes();
    std::printf("menu bars 21 -> 421: objects %ld -> %ld, resident %.1f -> %.1f MB\n", warm, flooded,
                warmBytes / 1e6, floodedBytes / 1e6);
    // 400 more versions of 8 menus each: the objects shown are those of one version.
    EXPECT_LE(flooded - warm, 20) << "objects kept by 400 menu-bar versions";

    fetcher->tornDown();
    settle();
    EXPECT_LE(testing::liveObjects() - empty, 20) << "objects the menus still hold after the session";
}

} // namespace
} // namespace tovi
