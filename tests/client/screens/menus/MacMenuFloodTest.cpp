// A Mac that sends a new menu bar again and again: the window's menu bar and the menu button keep
// their menus in place by id and nothing of the versions before, the pop-up builds its rows only
// while it is shown, and the session's end gives back what the menus held.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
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

MacMenu menuBar(std::int64_t version, const std::string& extras = "Extras") {
    MacMenu out;
    out.version = version;
    out.app = "Finder";
    std::vector<MacMenuItem> menus;
    for (const std::string title : {"Finder", "File", "Edit", "View", "Go", "Window", "Help", extras.c_str()}) {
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
    function barMenus() {
        const out = []
        for (let i = 0; i < bar.count; ++i) out.push(bar.menuAt(i))
        return out
    }
    MenuBar {
        id: bar
        objectName: "bar"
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
    // Past the menus' coalescing: the views show the newest bar.
    void rebuilt() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < MacMenuModel::rebuildInterval * 3) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
    }
    // The Mac's menus in the window's menu bar, in order.
    std::vector<QObject*> barMenus() const {
        QVariant menus;
        QMetaObject::invokeMethod(root.get(), "barMenus", Q_RETURN_ARG(QVariant, menus));
        std::vector<QObject*> out;
        for (const auto& entry : menus.toList()) {
            auto* menu = entry.value<QObject*>();
            if (menu && menu->objectName().startsWith("app.velnor.tovi.macmenu.")) out.push_back(menu);
        }
        return out;
    }
    std::vector<QQuickItem*> popupItems(QObject* popup) const {
        std::vector<QQuickItem*> out;
        for (int i = 0; i < popup->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(popup, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            out.push_back(item);
        }
        return out;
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
    rebuilt();
    const auto warm = testing::liveObjects();
    const auto warmBytes = testing::residentBytes();
    versions(21, 421);
    rebuilt();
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

// A new version that renames one menu renames that menu in place: every menu object of the bar
// stays, and so does every row of the open pop-up; a closed pop-up holds no rows at all.
TEST_F(MacMenuFloodTest, MenusAreKeptInPlaceByIdAndThePopUpBuildsRowsOnlyWhileShown) {
    fetcher->receiveMenus(menuBar(1));
    rebuilt();
    const auto before = barMenus();
    ASSERT_EQ(before.size(), 8u);
    auto* popup = root->findChild<QObject*>("macMenuButton")->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->property("count").toInt(), 0) << "rows of a pop-up nobody opened";
    popup->setProperty("shown", true);
    const auto shown = popupItems(popup);
    ASSERT_EQ(shown.size(), 8u);

    for (std::int64_t version = 2; version < 60; ++version) fetcher->receiveMenus(menuBar(version, "Extras " + std::to_string(version)));
    rebuilt();
    EXPECT_EQ(barMenus(), before) << "the bar's menus are the same objects";
    EXPECT_EQ(before.back()->property("title").toString(), "Extras 59") << "the renamed one shows its new title";
    EXPECT_EQ(popupItems(popup), shown) << "the pop-up's rows are the same objects";
    EXPECT_EQ(shown.back()->property("text").toString(), "Extras 59");

    popup->setProperty("shown", false);
    settle();
    EXPECT_EQ(popup->property("count").toInt(), 0) << "a closed pop-up lets its rows go";
}

} // namespace
} // namespace tovi
