// The onboarding tour in the program's window against the reference host: it starts by itself
// a second after the first picture, walks a wide window's cards with the dim's hole around each
// card's elements, follows the window when it is made tall (the keys card alone), replays from the
// settings panel, takes Return and Esc, is not offered again once finished, and never starts
// over a pairing overlay. Screens: build/screenshots/tour-*.png.
#include "AppDisplayFixture.h"

#include "screens/common/Announcer.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/tour/StreamScreenTour.h"

namespace tovi {
namespace {

struct AppTour : AppDisplay {
    StreamScreenModel& model() { return *qobject_cast<StreamScreenModel*>(session().screenModel()); }
    StreamScreenTour& tour() { return model().tour(); }
    QQuickItem* item(const QString& name) { return findItem(window()->contentItem(), name); }
    std::string topic() { return tour().topic().toStdString(); }

    void connectFresh(QSize size) {
        tourSeen = false;
        startHost({"--open-door"});
        start();
        window()->resize(size);
        ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    }
    // The card of that topic on screen, laid out.
    void awaitCard(const std::string& want) {
        ASSERT_TRUE(waitFor([&] { return tour().shown() && topic() == want && item("tourCard") && item("tourCard")->height() > 100; }, 15'000))
            << "waiting for " << want << ", at " << topic();
        QTest::qWait(700); // the hole's spring settles
    }
    // The dim's hole holds every named element the card talks about, within the window.
    void expectHoleAround(const QStringList& names) {
        auto* overlay = item("tourOverlay");
        ASSERT_TRUE(overlay);
        const auto hole = overlay->property("hole").toMap();
        ASSERT_FALSE(hole.isEmpty()) << "no hole on " << topic();
        const QRectF holeRect(hole["x"].toDouble(), hole["y"].toDouble(), hole["width"].toDouble(), hole["height"].toDouble());
        const QRectF screen(0, 0, window()->width(), window()->height());
        for (const auto& name : names) {
            auto* element = item(name);
            ASSERT_TRUE(element) << name.toStdString();
            const auto frame = element->mapRectToItem(overlay, QRectF(0, 0, element->width(), element->height())).intersected(screen);
            EXPECT_TRUE(holeRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(frame))
                << topic() << ": " << name.toStdString() << " outside the hole";
        }
        // The card sits beside the hole, not over it (on the touch step the hole is the picture the
        // card lies on).
        auto* card = item("tourCard");
        const auto cardRect = card->mapRectToItem(overlay, QRectF(0, 0, card->width(), card->height()));
        if (topic() != "touch") {
            EXPECT_FALSE(cardRect.intersects(holeRect.adjusted(4, 4, -4, -4))) << topic() << ": the card covers its hole";
        }
        EXPECT_TRUE(screen.contains(cardRect)) << topic() << ": the card leaves the window";
    }
    // Button presses the host received.
    int pressesSent() {
        int presses = 0;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string())) {
            if (!line.is_object() || line.value("kind", "") != "input") continue;
            const auto& event = line["payload"];
            if (event.contains("pointer") && event["pointer"]["_0"].get<std::string>().find("Down") != std::string::npos) ++presses;
        }
        return presses;
    }
    // Clicks the middle of the shown element of that name, scrolled into its list's view first.
    void clickShown(const QString& name) {
        QQuickItem* found = nullptr;
        ASSERT_TRUE(waitFor([&] { return (found = shownItem(window()->contentItem(), name)) != nullptr; })) << name.toStdString();
        for (auto* up = found->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable")) continue;
            const auto at = found->mapToItem(up->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
            up->setProperty("contentY", std::max(0.0, at.y() - 40));
            QTest::qWait(200);
            break;
        }
        QTest::mouseClick(window(), Qt::LeftButton, {}, found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint());
    }
    static QQuickItem* shownItem(QQuickItem* at, const QString& name) {
        if (!at || !at->isVisible() || at->opacity() <= 0) return nullptr;
        if (at->objectName() == name && at->width() > 0) return at;
        for (auto* child : at->childItems())
            if (auto* found = shownItem(child, name)) return found;
        return nullptr;
    }
    std::string stored(const char* key) {
        QSettings settings(QString::fromStdString((folder / "settings.conf").string()), QSettings::IniFormat);
        return settings.value(key).toString().toStdString();
    }
};

TEST_F(AppTour, AFirstRunWalksTheWideWindowThenTheTallOneAndIsNotOfferedAgain) {
    ASSERT_NO_FATAL_FAILURE(connectFresh({1280, 800}));
    // Never before the picture: it shows a second after it at the earliest.
    std::optional<double> startedAt;
    const auto watching = QObject::connect(&tour(), &StreamScreenTour::changed, &tour(), [&] {
        if (tour().running() && !startedAt) startedAt = uptime().count();
    });
    ASSERT_NO_FATAL_FAILURE(awaitCard("touch"));
    QObject::disconnect(watching);
    ASSERT_TRUE(tour().pictureAt() && startedAt);
    EXPECT_GE(*startedAt - *tour().pictureAt(), 0.99) << "the tour did not wait for the picture";
    EXPECT_GE(model().property("videoSize").toSizeF().width(), 1);
    EXPECT_EQ(tour().count(), 3);
    tour().setChinese(true);
    shot("tour-wide-touch.png");
    EXPECT_TRUE(item("tourGestures")) << "the gesture picture on the touch card";
    ASSERT_NO_FATAL_FAILURE(expectHoleAround({"picture"}));
    // A click on the dim reaches nothing below: the Mac gets no click.
    const int before = pressesSent();
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::qWait(400);
    EXPECT_EQ(pressesSent(), before) << "a click on the dim reached the Mac";
    clickShown("tourNext");

    ASSERT_NO_FATAL_FAILURE(awaitCard("bar"));
    const auto& spoken = Announcer::posted();
    EXPECT_NE(std::find(spoken.begin(), spoken.end(), QString::fromUtf8("視窗與文字大小, step 2 of 3")), spoken.end())
        << "each card is read out by its title";
    shot("tour-wide-bar.png");
    ASSERT_NO_FATAL_FAILURE(expectHoleAround({"windowStrip", "textScale", "keyboardButton"}));
    // The tour holds the keyboard: Return passes the step.
    QTest::keyClick(window(), Qt::Key_Return);

    ASSERT_NO_FATAL_FAILURE(awaitCard("settings"));
    EXPECT_TRUE(tour().last());
    shot("tour-wide-settings.png");
    ASSERT_NO_FATAL_FAILURE(expectHoleAround({"settingsButton"}));
    // Esc on the last card finishes the tour.
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !tour().running() && !item("tourOverlay"); }));
    EXPECT_EQ(stored("VelnorTovi.tourSeen"), "touch,bar,settings");
    // The bar the tour pointed at stays in view after it.
    QTest::qWait(300);
    EXPECT_TRUE(item("topBar") && item("topBar")->isVisible()) << "the controls stay after the tour";
    EXPECT_TRUE(session().screenModel()->property("showsSessionBar").toBool());

    // Made tall: the keys and trackpad card, owed still, comes alone.
    window()->resize(760, 1000);
    ASSERT_NO_FATAL_FAILURE(awaitCard("laptop"));
    EXPECT_EQ(tour().count(), 1);
    tour().setChinese(false);
    shot("tour-tall-laptop.png");
    ASSERT_NO_FATAL_FAILURE(expectHoleAround({"keyRow", "trackpad"}));
    clickShown("tourNext");
    ASSERT_TRUE(waitFor([&] { return !tour().running(); }));
    EXPECT_EQ(stored("VelnorTovi.tourSeen"), "touch,bar,settings,laptop");

    // Replayed from the settings panel: every card of the tall window, in English this time.
    ASSERT_NO_FATAL_FAILURE(clickShown("settingsButton"));
    ASSERT_TRUE(waitFor([&] { return model().settingsOpen(); }));
    QTest::qWait(400);
    ASSERT_NO_FATAL_FAILURE(clickShown("tourRow"));
    for (const auto* step : {"touch", "bar", "settings", "laptop"}) {
        ASSERT_NO_FATAL_FAILURE(awaitCard(step));
        EXPECT_TRUE(tour().run()->replay);
        shot(std::string("tour-tall-") + step + ".png");
        const QStringList names = std::string(step) == "touch"  ? QStringList{"picture"}
                                  : std::string(step) == "bar" ? QStringList{"windowStrip", "textScale"}
                                  : std::string(step) == "settings" ? QStringList{"settingsButton"}
                                                                    : QStringList{"keyRow", "trackpad"};
        ASSERT_NO_FATAL_FAILURE(expectHoleAround(names));
        if (std::string(step) == "settings") break;
        clickShown("tourNext");
    }
    // Esc before the last card skips; a skipped replay leaves the memory as it was.
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !tour().running(); }));
    EXPECT_EQ(stored("VelnorTovi.tourSkipped"), "false");

    // A later start of the program offers nothing.
    ASSERT_NO_FATAL_FAILURE(start());
    window()->resize(1280, 800);
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(livePicture());
    QTest::qWait(1500);
    EXPECT_FALSE(tour().running()) << "the finished tour came back";
    EXPECT_FALSE(item("tourOverlay"));
}

TEST_F(AppTour, NeverOverAPairingOverlay) {
    ASSERT_NO_FATAL_FAILURE(connectFresh({1280, 800}));
    model().openPairingOverlay();
    ASSERT_TRUE(livePicture());
    QTest::qWait(1500);
    EXPECT_FALSE(tour().running()) << "the tour started over the pairing overlay";
    EXPECT_TRUE(tour().session().decided);
    model().closePairingOverlay();
    QTest::qWait(1500);
    EXPECT_FALSE(tour().running()) << "declined for this layout in this session";
}

} // namespace
} // namespace tovi
