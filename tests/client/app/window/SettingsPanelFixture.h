#pragma once

// The settings panel over a running stream on a display: the host paired by its link, the bar
// shown over the whole Mac screen and the panel opened from "設定"; its sections as the model
// gives them, the host's record by kind, scrolling the panel's list to a row and the two schemes.

#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AppDisplayFixture.h"

namespace tovi {
namespace {

// A whole file's bytes; empty when it cannot be read.
inline std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
        QTest::qWait(500);
        click("settingsButton");
        ASSERT_TRUE(shows("hostSettingsPanel"));
        QTest::qWait(300);
    }
    // Every record of `kind` the host received, payloads as it decoded them.
    std::vector<nlohmann::json> received(const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.value("kind", "") == kind && line.contains("payload")) out.push_back(line.at("payload"));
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
        // The window keeps a session dark; for the light pictures its binding is held off.
        for (auto* binding : window()->findChildren<QObject*>())
            if (QString(binding->metaObject()->className()).startsWith("QQmlBind") && binding->property("property") == "dark")
                binding->setProperty("when", dark);
        style->setProperty("dark", dark);
        QTest::qWait(200);
    }
};

} // namespace
} // namespace tovi
