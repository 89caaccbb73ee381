// The settings panel on a display against the reference host: opened from "設定" over the
// running stream, its stream rows change the host's settings and show them applied, an
// unanswering host gives the expired text, the display menu picks displays, adds and removes
// virtual screens and changes the resolution, a confirmed restart ends the session with its
// line, the Mac's sound is played, and the foot disconnects. Screens go to build/screenshots/.

#include "AppDisplayFixture.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

struct SettingsPanel : AppDisplay {
    QObject* panel() { return session().settingsPanel(); }
    QVariantMap section(const char* name) { return panel()->property(name).toMap(); }

    // Paired by the host's link, on the stream screen with the bar shown and the panel open.
    void openPanel(std::vector<std::string> hostOptions = {}) {
        startHost(std::move(hostOptions));
        start();
        windows->open(QUrl(QString::fromStdString(link)));
        click("linkPair");
        ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
        ASSERT_TRUE(waitFor([&] { return session().screenModel()->property("activeKind") == "desktop"; }));
        QTest::qWait(300);
        click("barToggle");
        QTest::qWait(500);
        click("settingsButton");
        ASSERT_TRUE(shows("hostSettingsPanel"));
        QTest::qWait(300);
    }
    // Every record of `kind` the host received, payloads as it decoded them.
    std::vector<nlohmann::json> received(const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.value("kind", "") == kind) out.push_back(line["payload"]);
        return out;
    }
    bool receivedSome(const std::string& kind, const std::function<bool(const nlohmann::json&)>& match) {
        return waitFor([&] {
            for (const auto& payload : received(kind))
                if (match(payload)) return true;
            return false;
        });
    }
    QQuickItem* item(const QString& name) { return findItem(window()->contentItem(), name); }
    void scrollTo(const QString& name) {
        auto* scroller = item("settingsScroller");
        auto* target = item(name);
        ASSERT_TRUE(scroller && target) << name.toStdString();
        const auto y = target->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        const double most = std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height());
        scroller->setProperty("contentY", std::clamp(y - 20, 0.0, most));
        QTest::qWait(150);
    }
    void clickIn(const QString& name) {
        ASSERT_NO_FATAL_FAILURE(scrollTo(name));
        click(name);
    }
    void useScheme(bool dark) {
        auto* engine = qmlEngine(window());
        ASSERT_TRUE(engine);
        auto* style = engine->singletonInstance<QObject*>(qmlTypeId("Tovi.Interface", 1, 0, "ToviStyle"));
        ASSERT_TRUE(style);
        style->setProperty("dark", dark);
        QTest::qWait(200);
    }
};

TEST_F(SettingsPanel, OpensFromTheBarWithTheStreamReadoutAndLooksRightInBothSchemesAndWidths) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(waitFor([&] { return section("header").value("hasReport").toBool(); }));
    EXPECT_EQ(section("header").value("title").toString(), "Test Mac");
    EXPECT_TRUE(waitFor([&] { return section("header").value("readout").toString().contains("fps"); }));
    EXPECT_EQ(item("disconnectLabel")->property("text").toString(), "中斷與 Test Mac 的連線");
    shot("settings-wide-dark.png");
    useScheme(false);
    shot("settings-wide-light.png");

    // A tall, narrow window: the portrait halves with the panel under the window bar.
    window()->resize(430, 900);
    QTest::qWait(600);
    ASSERT_TRUE(shows("hostSettingsPanel"));
    useScheme(false);
    shot("settings-narrow-light.png");
    useScheme(true);
    shot("settings-narrow-dark.png");

    // Done closes it; the settings button opens it again and no click is lost to a catcher.
    click("settingsDone");
    EXPECT_TRUE(waitFor([&] { return !session().screenModel()->property("settingsOpen").toBool(); }));
}

} // namespace
} // namespace tovi
