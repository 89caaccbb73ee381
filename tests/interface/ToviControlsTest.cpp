// The kit's toggle and pickers driven with mouse events in an offscreen window.
#include "KitTestApp.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <memory>

// Refers to the statically linked plugin so that the linker keeps it and the QML module's types
// can be found. The macro declares a function at global scope, so it stays outside the namespaces.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)

namespace {

QGuiApplication& app() { return tovi::test::kitApp(); }

// One window holding `body` (QML inside a Window with `import Tovi.Interface`).
class Scene {
public:
    // The application is fetched first because the engine and the window need it to exist.
    explicit Scene(const QByteArray& body) : app_(app()) {
        engine_.addImportPath("qrc:/");
        QQmlComponent component(&engine_);
        // The body is pasted between the window's braces, so it must be balanced QML; a syntax
        // error in it surfaces as a null window below.
        component.setData("import QtQuick\nimport QtQuick.Window\nimport Tovi.Interface\n"
                          "Window { width: 480; height: 400; visible: true\n" +
                              body + "\n}",
                          QUrl("qrc:/ToviControlsTest.qml"));
        // The cast also gives null when creation fails. The scene then stays without a window, and
        // each lookup reports a failure and returns null instead of crashing.
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window_) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Searches the visual tree too: delegates and popup contents have no object parent.
    QQuickItem* item(const char* name) const {
        // A miss is recorded as a failure but does not end the test, so callers assert on the
        // pointer before they use it.
        QQuickItem* found = window_ ? find(window_->contentItem(), QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Clicks `item` at a point given in its own coordinates.
    void click(QQuickItem* item, QPointF at) {
        // Mouse events take window coordinates in whole pixels, so the point is mapped and then
        // rounded: a centre at 32.5 becomes 33.
        const QPointF point = item->mapToScene(at);
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, point.toPoint());
    }
    void clickCentre(QQuickItem* item) { click(item, QPointF(item->width() / 2, item->height() / 2)); }

    QQuickWindow* window() const { return window_.get(); }

private:
    // Goes depth first through the visual children and returns the first match, so a name used
    // twice yields the earlier item. The object tree is asked at a level only after its visual
    // children gave nothing.
    static QQuickItem* find(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) {
            return root;
        }
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = find(child, name)) {
                return found;
            }
        }
        return root->findChild<QQuickItem*>(name);
    }

    // The order of these members matters: they are destroyed in reverse, so the window goes before
    // the engine that its QML objects depend on.
    QGuiApplication& app_;
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
};

TEST(ToviToggle, ATapAnywhereOnTheRowFlipsItOnce) {
    Scene scene(R"(ToviToggle { objectName: "toggle"; width: 400; text: "Share clipboard"; checked: false })");
    QQuickItem* toggle = scene.item("toggle");
    ASSERT_TRUE(toggle);
    QQuickItem* label = scene.item("toggleLabel");
    QQuickItem* pill = scene.item("togglePill");
    ASSERT_TRUE(label && pill);
    EXPECT_GE(toggle->height(), 44);

    // The spy has to exist before the first tap, as it records just the signals sent after its
    // construction.
    QSignalSpy toggled(toggle, SIGNAL(toggled()));
    bool expected = false;
    // The points are in the toggle's own coordinates, which is what the click below expects. The
    // second is the midpoint between the label's right edge and the pill's left edge: for edges at
    // 112 and 340 it would be 226.
    const QPointF places[] = {
        label->mapToItem(toggle, QPointF(4, label->height() / 2)),             // on the label
        QPointF((label->x() + label->width() + pill->x()) / 2, toggle->height() / 2), // in the gap
        pill->mapToItem(toggle, QPointF(pill->width() / 2, pill->height() / 2)), // on the pill
        QPointF(toggle->width() - 2, 2),                                         // at the row's corner
    };
    for (const QPointF& at : places) {
        scene.click(toggle, at);
        // The expected state runs true, false, true, false. A tap handled twice, say by both the
        // pill and the row, would leave the old value and fail here.
        expected = !expected;
        EXPECT_EQ(toggle->property("checked").toBool(), expected) << at.x() << "," << at.y();
    }
    EXPECT_EQ(toggled.count(), 4);
}

TEST(ToviToggle, KnobReadsOnOrOffAndADisabledToggleIgnoresTaps) {
    Scene scene(R"(ToviToggle { objectName: "toggle"; width: 400; text: "Off"; enabled: false; checked: true })");
    QQuickItem* toggle = scene.item("toggle");
    QQuickItem* knob = scene.item("toggleKnob");
    QQuickItem* pill = scene.item("togglePill");
    ASSERT_TRUE(toggle && knob && pill);
    EXPECT_DOUBLE_EQ(toggle->opacity(), 0.45);
    // The knob keeps 4 points from the pill's edge on either side. With a pill of 52 and a knob of
    // 20 it would sit at 28 while on, and at 4 while off.
    EXPECT_EQ(knob->x(), pill->width() - 4 - knob->width()); // at the right while on
    scene.clickCentre(toggle);
    EXPECT_TRUE(toggle->property("checked").toBool());
    toggle->setProperty("enabled", true);
    toggle->setProperty("checked", false);
    // Read directly after the write, with no events processed in between, so the knob has to be in
    // its new place at once.
    EXPECT_EQ(knob->x(), 4);
    EXPECT_EQ(pill->property("tone").toString(), "paper");
}

TEST(ToviSegmentPicker, ReselectingWritesTheValueAgain) {
    Scene scene(R"(ToviSegmentPicker {
        objectName: "picker"; title: "解析度"; selection: "retina"
        choices: [["標準", "standard"], ["高解析", "retina"]] })");
    QQuickItem* picker = scene.item("picker");
    QQuickItem* standard = scene.item("segment0");
    QQuickItem* retina = scene.item("segment1");
    ASSERT_TRUE(picker && standard && retina);
    QSignalSpy chosen(picker, SIGNAL(chosen(QVariant)));

    // "retina" is selected from the start, so both clicks choose what is already chosen, and each
    // must still send the signal.
    scene.clickCentre(retina);
    scene.clickCentre(retina);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toString(), "retina");
    scene.clickCentre(standard);
    EXPECT_EQ(picker->property("selection").toString(), "standard");
    EXPECT_EQ(chosen.count(), 3);
    // The tone belongs to the segment's background item, not to the segment, so it is read through
    // that property.
    const auto tone = [](QQuickItem* segment) {
        return qvariant_cast<QQuickItem*>(segment->property("background"))->property("tone").toString();
    };
    EXPECT_EQ(tone(standard), "sky");
    EXPECT_EQ(tone(retina), "paper");
}

TEST(ToviSegmentPicker, LongLabelsWidenTheirSegment) {
    Scene scene(R"(ToviSegmentPicker {
        objectName: "picker"; title: "Mode"; showsTitle: false; selection: 1
        choices: [["A", 1], ["A much longer label than sixty-four points", 2]] })");
    QQuickItem* shortOne = scene.item("segment0");
    QQuickItem* longOne = scene.item("segment1");
    ASSERT_TRUE(shortOne && longOne);
    // The short label gets exactly the minimum width of 64, while the long one grows with its
    // text; the segments are not stretched to equal widths.
    EXPECT_EQ(shortOne->width(), 64);
    EXPECT_GT(longOne->width(), 200);
}

TEST(ToviChoicePicker, ShowsCustomWhenNothingMatches) {
    Scene scene(R"(ToviChoicePicker {
        objectName: "picker"; width: 400; title: "畫質"; selection: 12500000
        choices: [["均衡", 15000000], ["高畫質", 25000000]] })");
    QQuickItem* picker = scene.item("picker");
    QQuickItem* label = scene.item("pickerLabel");
    ASSERT_TRUE(picker && label);
    // 12500000 equals neither choice, so the label shows the word for a custom value rather than
    // the nearest choice.
    EXPECT_EQ(label->property("text").toString(), "自訂");
    picker->setProperty("selection", 25000000);
    EXPECT_EQ(label->property("text").toString(), "高畫質");
    // The selection stays at 25000000; taking the choices away is enough to make it unmatched
    // again, so the label must follow both properties.
    picker->setProperty("choices", QVariantList());
    EXPECT_EQ(label->property("text").toString(), "自訂");
}

TEST(ToviChoicePicker, PickingFromTheMenuWritesEvenTheSameValue) {
    Scene scene(R"(ToviChoicePicker {
        objectName: "picker"; width: 400; title: "畫質"; selection: 15000000
        choices: [["均衡", 15000000], ["高畫質", 25000000], ["也是均衡", 15000000]] })");
    QQuickItem* picker = scene.item("picker");
    QQuickItem* button = scene.item("pickerButton");
    ASSERT_TRUE(picker && button);
    QSignalSpy chosen(picker, SIGNAL(chosen(QVariant)));

    // Both rounds pick the value that is already selected, which gives two signals; the different
    // pick after the loop brings the count to three.
    for (int round = 0; round < 2; ++round) {
        scene.clickCentre(button);
        // Opening may take a few event loop turns. The test stops if it never happens, since a
        // click on an item of a closed menu would prove nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker->property("menuOpen").toBool(); }));
        // Looked up again in each round once the menu is open, so the test does not rely on the
        // item outliving a close.
        QQuickItem* first = scene.item("pickerItem0");
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->property("selected").toBool());
        // Equal values show as selected in the menu too.
        EXPECT_TRUE(scene.item("pickerItem2")->property("selected").toBool());
        scene.clickCentre(first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->property("menuOpen").toBool(); }));
    }
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(scene.item("pickerLabel")->property("text").toString(), "均衡");

    scene.clickCentre(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->property("menuOpen").toBool(); }));
    scene.clickCentre(scene.item("pickerItem1"));
    EXPECT_EQ(picker->property("selection").toInt(), 25000000);
    EXPECT_EQ(chosen.count(), 3);
}

// By keyboard alone: the list opened from a focused button takes the keyboard at the selected
// choice, the arrows walk it, Return picks and Esc closes, and the button has the keyboard back.
TEST(ToviChoicePicker, TheKeyboardOpensWalksAndPicksFromTheList) {
    Scene scene(R"(ToviChoicePicker {
        objectName: "picker"; width: 400; title: "色彩模式"; selection: "standard"
        choices: [["一般 HEVC", "standard"], ["HDR 10-bit", "hdr"], ["流暢 4:4:4", "motion"]] })");
    QQuickItem* picker = scene.item("picker");
    QQuickItem* button = scene.item("pickerButton");
    ASSERT_TRUE(picker && button);
    // An item gets active focus only while its window is active, so the window comes first and the
    // button second.
    scene.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene.window()));
    button->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasActiveFocus());

    // Space opens the list this time and Return the next, so both keys are covered.
    QTest::keyClick(scene.window(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->property("menuOpen").toBool(); }));
    // Focus may reach the item after menuOpen turns true, hence the second wait. The item itself
    // must already exist by then, because a lookup that misses records a failure even while
    // polling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.item("pickerItem0")->hasActiveFocus(); }))
        << "the open list starts at the selected choice";
    QTest::keyClick(scene.window(), Qt::Key_Down);
    EXPECT_TRUE(scene.item("pickerItem1")->hasActiveFocus());
    QTest::keyClick(scene.window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->property("menuOpen").toBool(); }));
    EXPECT_EQ(picker->property("selection").toString(), "hdr");
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->hasActiveFocus(); })) << "the keyboard is back on the button";

    QTest::keyClick(scene.window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->property("menuOpen").toBool(); }));
    // The selection is now "hdr", so the reopened list has to start at item 1 and not at the top.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.item("pickerItem1")->hasActiveFocus(); }));
    QTest::keyClick(scene.window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->property("menuOpen").toBool(); }));
    EXPECT_EQ(picker->property("selection").toString(), "hdr");
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->hasActiveFocus(); }));
}

TEST(ToviChoicePicker, WithoutTitleOnlyTheMenuButtonShows) {
    Scene scene(R"(ToviChoicePicker {
        objectName: "picker"; width: 400; title: "畫質"; showsTitle: false; selection: 1
        choices: [["一", 1]] })");
    QQuickItem* picker = scene.item("picker");
    QQuickItem* button = scene.item("pickerButton");
    ASSERT_TRUE(picker && button);
    // Checks the picker's other visual children whatever they are, so a newly added one that stays
    // visible without a title fails here too.
    for (QQuickItem* child : picker->childItems()) {
        if (child != button) {
            EXPECT_FALSE(child->isVisible()) << child->metaObject()->className();
        }
    }
    EXPECT_EQ(button->x(), 0);
}

TEST(ToviButton, PressSinksThePanelAndDisabledKeepsItsShape) {
    Scene scene(R"(Column {
        ToviButton { objectName: "live"; text: "連線"; tone: "mint" }
        ToviButton { objectName: "off"; text: "停用"; enabled: false }
        ToviButton { objectName: "still"; text: "按下"; reduceMotion: true } })");
    QQuickItem* live = scene.item("live");
    QQuickItem* off = scene.item("off");
    QQuickItem* still = scene.item("still");
    ASSERT_TRUE(live && off && still);
    // Finds a named part among the direct children of the button's background; it gives null when
    // there is none, and a button without a background item must not be passed.
    const auto part = [](QQuickItem* button, const char* name) {
        auto* background = qvariant_cast<QQuickItem*>(button->property("background"));
        for (QQuickItem* child : background->childItems()) {
            if (child->objectName() == QLatin1String(name)) {
                return child;
            }
        }
        // The cast keeps the lambda's two return types equal; a plain nullptr would not compile.
        return static_cast<QQuickItem*>(nullptr);
    };
    EXPECT_GE(live->height(), 47);
    EXPECT_EQ(part(live, "buttonPanel")->property("tone").toString(), "mint");
    // The panel is 3 points shorter than the button, which leaves room below it for the shadow: a
    // button of 47 has a panel of 44.
    EXPECT_EQ(part(live, "buttonPanel")->height(), live->height() - 3);
    EXPECT_EQ(part(live, "buttonShadow")->y(), 4);

    // A press moves the panel down by 2, except under reduceMotion, where it stays at 0. Both
    // positions are read right after the event, without waiting.
    for (QQuickItem* button : {live, still}) {
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mousePress(scene.window(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(part(button, "buttonPanel")->y(), button == live ? 2 : 0);
        QTest::mouseRelease(scene.window(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(part(button, "buttonPanel")->y(), 0);
    }

    EXPECT_DOUBLE_EQ(off->opacity(), 0.45);
    EXPECT_TRUE(part(off, "buttonPanel")->isVisible());
    EXPECT_TRUE(part(off, "buttonShadow")->isVisible());
}

} // namespace

namespace {
// Searches the visual tree below one root and accepts a null root. It is needed beside Scene::item
// because the two gesture demos contain the same names, and a search of the whole window would
// stop at the first demo.
QQuickItem* childNamed(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = childNamed(child, name)) return found;
    return nullptr;
}
// The tile must contain a touch point, as the result of the search is used unchecked.
double touchAlpha(QQuickItem* tile) { return childNamed(tile, "touchPoint")->property("color").value<QColor>().alphaF(); }
} // namespace

TEST(ToviGestureDemo, LoopsItsThreeTilesAndStandsStillForReducedMotion) {
    Scene scene(R"(Column {
        ToviGestureDemo { objectName: "moving"; width: 360; height: 92 }
        ToviGestureDemo { objectName: "still"; width: 360; height: 92; reduceMotion: true } })");
    ASSERT_TRUE(scene.item("moving") && scene.item("still"));
    QQuickItem* movingHold = childNamed(scene.item("moving"), "gestureTile1");
    QQuickItem* stillDrag = childNamed(scene.item("still"), "gestureTile2");
    ASSERT_TRUE(movingHold && stillDrag);
    // The hold presses and lets go: its touch point darkens from 0.12 towards 0.32 and back.
    double lightest = 1, darkest = 0;
    // Thirty samples 100 ms apart watch about three seconds. They can miss the exact extremes, so
    // the limits below leave 0.04 of slack: 0.28 for a peak of 0.32, and 0.16 for a low of 0.12.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(100);
        lightest = std::min(lightest, touchAlpha(movingHold));
        darkest = std::max(darkest, touchAlpha(movingHold));
    }
    EXPECT_GT(darkest, 0.28);
    EXPECT_LT(lightest, 0.16);
    // Still: the drawing at its rest phase, the drag's hand at (9, 1) from the centred place.
    for (int i = 0; i < 5; ++i) {
        // Each of the five samples must show the resting value, so an animation that still ran
        // would be noticed.
        QTest::qWait(100);
        EXPECT_NEAR(touchAlpha(stillDrag), 0.12, 0.01);
    }
    auto* hand = childNamed(stillDrag, "hand");
    auto* area = hand->parentItem();
    // Subtracts the centred position to get the offset alone: in an area 100 wide, a hand 20 wide
    // is centred at 40 and so must be at 49.
    EXPECT_NEAR(hand->x() - (area->width() - hand->width()) / 2, 9, 0.01);
    EXPECT_NEAR(hand->y() - (area->height() - hand->height()) / 2, 1, 0.01);
    EXPECT_FALSE(scene.item("moving")->isEnabled()) << "the picture takes no input";
}
