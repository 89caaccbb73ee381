// The program walked by keyboard alone, on a display against the reference host: Tab and
// Shift+Tab reach the connect screen's controls with a ring in view; a pairing link's confirmation
// pairs on Return; on the stream, Ctrl+F6 hands the keyboard from the picture to the bar, Return
// opens the settings panel, Esc closes it, and the panel's disconnect button ends the session;
// back on the connect screen the saved Mac's row is reached with Tab and dialled with Return.

#include "AppDisplayFixture.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

struct KeyboardDisplay : AppDisplay {
    QQuickItem* focused() const { return window()->activeFocusItem(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window(), key, modifiers);
        QTest::qWait(120);
    }
    // The ring drawn on the focused control: a child of it, or of the field that holds it.
    static bool ringed(QQuickItem* item) {
        for (auto* at : {item, item->parentItem()}) {
            if (!at) continue;
            for (auto* child : at->childItems())
                if (child->property("focusItem").isValid() && child->property("shown").toBool() && child->isVisible())
                    return true;
        }
        return false;
    }
    // Its name and class, and for a loader the item it holds: which stop failed.
    static std::string describe(QQuickItem* item) {
        if (!item) return "nothing";
        std::string text = item->objectName().toStdString() + " (" + item->metaObject()->className() + ")";
        if (auto* loaded = qvariant_cast<QQuickItem*>(item->property("item")))
            text += " holding " + loaded->objectName().toStdString() + " (" + loaded->metaObject()->className() + ")";
        return text;
    }
    // Tab (or Shift+Tab) until the named item holds the keyboard; every stop shows its ring.
    bool tabTo(const QString& name, bool backwards = false, int most = 90) {
        for (int i = 0; i < most; ++i) {
            press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            auto* item = focused();
            if (!item) continue;
            EXPECT_TRUE(ringed(item)) << "no ring on " << describe(item) << " in " << describe(item->parentItem())
                                      << " after " << i + 1 << " presses";
            if (item->objectName() == name) return true;
        }
        return false;
    }
};

TEST_F(KeyboardDisplay, TheMainRoadByKeyboardAlone) {
    startHost();
    start();
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));

    // The connect screen: Tab reaches the header's buttons and the welcome card's pair button,
    // Shift+Tab walks back.
    ASSERT_TRUE(tabTo("tovi.help"));
    shot("keyboard-connect-help.png");
    ASSERT_TRUE(tabTo("tovi.addMac"));
    shot("keyboard-connect-pair.png");
    ASSERT_TRUE(tabTo("tovi.help", true));
    // Return opens the focused control's sheet; Esc closes it.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session().content() == "connect" && findItem(window()->contentItem(), "aboutSheet"); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !findItem(window()->contentItem(), "aboutSheet"); }));

    // A pairing link: Return alone pairs, and the stream follows with its bar in view.
    windows->open(QUrl(QString::fromStdString(link)));
    ASSERT_TRUE(shows("linkConfirmation"));
    QTest::qWait(200);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    ASSERT_TRUE(shows("topBar"));
    auto* overlay = findItem(window()->contentItem(), "inputOverlay");
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(waitFor([&] { return overlay->hasActiveFocus(); })) << "the picture holds the keyboard for the Mac";

    // Tab on the picture is the Mac's; Ctrl+F6 hands the keyboard to the bar around it.
    press(Qt::Key_Tab);
    EXPECT_TRUE(overlay->hasActiveFocus());
    press(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_FALSE(overlay->hasActiveFocus());
    ASSERT_TRUE(tabTo("settingsButton"));
    shot("keyboard-stream-settings-button.png");
    press(Qt::Key_Return);
    ASSERT_TRUE(shows("hostSettingsPanel"));
    QTest::qWait(300);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !session().screenModel()->property("settingsOpen").toBool(); }));

    // The panel again, and its disconnect button ends the session.
    if (overlay->hasActiveFocus()) press(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_TRUE(tabTo("settingsButton"));
    press(Qt::Key_Return);
    ASSERT_TRUE(shows("hostSettingsPanel"));
    QTest::qWait(300);
    ASSERT_TRUE(tabTo("settingsDisconnect"));
    shot("keyboard-stream-disconnect.png");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !session().connected(); }, 10'000));
    ASSERT_TRUE(shows("connectScreen"));

    // The saved Mac's row, reached with Tab and dialled with Return.
    const QString row = "deviceRow:remote:" + QString::fromStdString(macID);
    ASSERT_TRUE(shows(row));
    ASSERT_TRUE(tabTo(row));
    shot("keyboard-connect-row.png");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000)) << session().statusText().toStdString();
    EXPECT_TRUE(shows("streamScreen"));
}

} // namespace
} // namespace tovi
