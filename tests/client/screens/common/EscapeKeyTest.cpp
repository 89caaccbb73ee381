// The Esc anchor on the offscreen platform: the newest anchor of a window runs, windows stay
// apart, an anchor without a handler still keeps the key, and a removed anchor gives the key back.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "screens/common/EscapeKey.h"
#include "testing/OffscreenApp.h"

namespace tovi {
namespace {

// Whatever the window would have done with Esc had no anchor kept it.
struct Beneath : QObject {
    int escapes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ++escapes;
        return false;
    }
};

struct EscapeKeyTest : ::testing::Test {
    std::vector<std::string> ran;
    QQuickWindow first, second;
    Beneath beneathFirst, beneathSecond;

    void SetUp() override {
        first.installEventFilter(&beneathFirst);
        second.installEventFilter(&beneathSecond);
    }
    // An anchor in the window whose action notes its name; without a name it has no action.
    EscapeKey* anchor(QQuickWindow& window, const std::string& name = {}) {
        auto* made = new EscapeKey(window.contentItem());
        if (!name.empty()) QObject::connect(made, &EscapeKey::triggered, [this, name] { ran.push_back(name); });
        return made;
    }
    static void esc(QQuickWindow& window, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&window, Qt::Key_Escape, modifiers);
    }
};

TEST_F(EscapeKeyTest, TheNewestAnchorOfTheWindowRunsThenTheOneBeforeIt) {
    anchor(first, "card");
    auto* overlay = anchor(first, "overlay");
    esc(first);
    EXPECT_EQ(ran, std::vector<std::string>{"overlay"});
    delete overlay;
    esc(first);
    EXPECT_EQ(ran, (std::vector<std::string>{"overlay", "card"}));
    EXPECT_EQ(beneathFirst.escapes, 0) << "the anchors keep Esc";
}

TEST_F(EscapeKeyTest, WindowsAreApart) {
    anchor(first, "first");
    EXPECT_TRUE(EscapeKey::onScreen(&first));
    EXPECT_FALSE(EscapeKey::onScreen(&second));
    EXPECT_FALSE(EscapeKey::onScreen(nullptr));
    esc(second);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(beneathSecond.escapes, 1);

    anchor(second, "second");
    esc(second);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    EscapeKey::fire(nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
}

TEST_F(EscapeKeyTest, AnAnchorWithoutActionKeepsEscAndARemovedOneGivesItBack) {
    auto* silent = anchor(first);
    esc(first);
    EXPECT_EQ(beneathFirst.escapes, 0);
    esc(first, Qt::ShiftModifier);
    EXPECT_EQ(beneathFirst.escapes, 1) << "only Esc without modifiers is kept";
    delete silent;
    EXPECT_FALSE(EscapeKey::onScreen(&first));
    esc(first);
    EXPECT_EQ(beneathFirst.escapes, 2);
}

TEST_F(EscapeKeyTest, LeavingAWindowDetachesAndComingBackAttachesOnce) {
    auto* card = anchor(first, "card");
    card->setParentItem(nullptr);
    EXPECT_FALSE(EscapeKey::onScreen(&first));
    esc(first);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(beneathFirst.escapes, 1);

    // Moved into the other window: it answers there only, and once.
    card->setParentItem(second.contentItem());
    card->setParentItem(second.contentItem());
    EXPECT_TRUE(EscapeKey::onScreen(&second));
    esc(second);
    esc(first);
    EXPECT_EQ(ran, std::vector<std::string>{"card"});
    EXPECT_EQ(beneathFirst.escapes, 2);
    delete card;
}

} // namespace
} // namespace tovi
