// The overlay's text and key path: hardware keys by native scan code (XKB codes, evdev + 8),
// input-method pre-edit and commit, latched modifiers, and the keyboard proxy's focus.
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "SurfaceTestSupport.h"
#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/InputOverlayProxy.h"

namespace tovi {
namespace {

// XKB codes of the keys used here.
constexpr quint32 xA = 38, xC = 54, xSpace = 65, xEsc = 9, xBackspace = 22, xCtrl = 37, xShift = 50, xLeft = 113,
                  xSuper = 133;

// Feeds Qt key and input-method events straight to an overlay and reads back what it sends as
// short text lines. rec.take() returns the lines gathered since the last take and clears them, so
// each check covers only the steps just before it.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = testWindow();
        overlay = new InputOverlay(window->contentItem(), clock);
        overlay->setSize({1000, 500});
        overlay->setVideoSize({1920, 1080});
        overlay->sink.send = [this](const InputEvent& e) { rec.send(e); };
    }
    // scan is the native scan code; the two zeros after it are the native virtual key and native
    // modifiers. sendEvent delivers before it returns, so the event can live on the stack and rec
    // is up to date right afterwards.
    void key(QEvent::Type type, int qtKey, quint32 scan, Qt::KeyboardModifiers modifiers, QString text = {},
             bool repeat = false, quint64 ms = 0) {
        QKeyEvent event(type, qtKey, modifiers, scan, 0, 0, text, repeat);
        event.setTimestamp(ms);
        QCoreApplication::sendEvent(overlay, &event);
    }
    void tap(int qtKey, quint32 scan, Qt::KeyboardModifiers modifiers, QString text = {}) {
        key(QEvent::KeyPress, qtKey, scan, modifiers, text);
        key(QEvent::KeyRelease, qtKey, scan, modifiers, text);
    }
    void ime(QString preedit, QString commit = {}, int cursor = -1) {
        QList<QInputMethodEvent::Attribute> attributes;
        if (cursor >= 0) attributes.push_back({QInputMethodEvent::Cursor, cursor, 1});
        QInputMethodEvent event(preedit, attributes);
        // A null string means no commit at all, so ime({}, {}) is an empty event, which cancels a
        // composition.
        if (!commit.isNull()) event.setCommitString(commit);
        QCoreApplication::sendEvent(overlay, &event);
    }

    // Time stands still unless a test advances it or runs the pending work.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<QQuickWindow> window;
    InputOverlay* overlay = nullptr;
    Recorder rec;
};

TEST_F(KeysTest, HardwareKeysGoRawOrAsText) {
    key(QEvent::KeyPress, Qt::Key_Control, xCtrl, Qt::ControlModifier);
    // Control makes C a raw key, so its text "\x03" is not sent. 262144 is the control flag, held
    // until 224 itself goes up with 0.
    tap(Qt::Key_C, xC, Qt::ControlModifier, "\x03");
    key(QEvent::KeyRelease, Qt::Key_Control, xCtrl, Qt::NoModifier);
    EXPECT_EQ(rec.take(), (Lines{"key 224 down 262144", "key 6 down 262144", "key 6 up 262144", "key 224 up 0"}));

    // Shift sends nothing of its own, and A is sent once as text; neither release adds anything.
    key(QEvent::KeyPress, Qt::Key_Shift, xShift, Qt::ShiftModifier);
    tap(Qt::Key_A, xA, Qt::ShiftModifier, "A");
    key(QEvent::KeyRelease, Qt::Key_Shift, xShift, Qt::NoModifier);
    EXPECT_EQ(rec.take(), Lines{"text A"});

    tap(Qt::Key_Backspace, xBackspace, Qt::NoModifier, "\b");
    // ForwardedKeys by itself would let space with control go raw, so the overlay has to hold this
    // press back before that rule applies.
    tap(Qt::Key_Space, xSpace, Qt::ControlModifier, " "); // the desktop's input-method switch
    EXPECT_EQ(rec.take(), Lines{"text <bs>"});

    // tap passes the same modifiers to the release, yet 227 goes up with 0: a modifier's own flag
    // is left out of its up.
    tap(Qt::Key_Meta, xSuper, Qt::MetaModifier);
    tap(Qt::Key_Left, xLeft, Qt::KeypadModifier);
    EXPECT_EQ(rec.take(), (Lines{"key 227 down 1048576", "key 227 up 0", "key 80 down 2097152", "key 80 up 0"}));
}

TEST_F(KeysTest, HeldKeysRepeatOnTheMacAndAreReleasedWhenTheOverlayGoes) {
    key(QEvent::KeyPress, Qt::Key_Left, xLeft, Qt::NoModifier);
    // Qt reports auto-repeat as release and press pairs with the repeat flag set. Both are
    // ignored, so the Mac sees one long press and does the repeating itself.
    key(QEvent::KeyRelease, Qt::Key_Left, xLeft, Qt::NoModifier, {}, true);
    key(QEvent::KeyPress, Qt::Key_Left, xLeft, Qt::NoModifier, {}, true);
    EXPECT_EQ(rec.take(), Lines{"key 80 down 0"});
    // No release will reach the overlay after this, so it sends the up itself; otherwise the key
    // would stay down on the Mac.
    overlay->setParentItem(nullptr); // leaves the window
    EXPECT_EQ(rec.take(), Lines{"key 80 up 0"});
}

TEST_F(KeysTest, EscapeGoesRawUnlessAPanelKeepsIt) {
    tap(Qt::Key_Escape, xEsc, Qt::NoModifier, "\x1b");
    EXPECT_EQ(rec.take(), (Lines{"key 41 down 0", "key 41 up 0"}));
    // When the callback returns true, both the press and the release are kept back, so no lone up
    // reaches the Mac.
    overlay->escapeAnchored = [] { return true; };
    tap(Qt::Key_Escape, xEsc, Qt::NoModifier, "\x1b");
    EXPECT_EQ(rec.take(), Lines{});
}

TEST_F(KeysTest, PreeditIsNeverSentAndCommitsAre) {
    ime("ni", {}, 2);
    EXPECT_EQ(rec.take(), Lines{});
    EXPECT_TRUE(overlay->labelShown());
    EXPECT_EQ(overlay->labelText(), "ni");
    EXPECT_GE(overlay->labelRect().left(), 16);
    EXPECT_EQ(overlay->labelRect().top(), 16);
    // While composing, hardware keys belong to the input method.
    tap(Qt::Key_Left, xLeft, Qt::NoModifier);
    EXPECT_EQ(rec.take(), Lines{});
    ime({}, QString::fromUtf8("你"));
    EXPECT_EQ(rec.take(), Lines{"text 你"});
    EXPECT_FALSE(overlay->labelShown());
    // Reconversion replaces committed text: backspaces, then the new text.
    QInputMethodEvent replace({}, {});
    // Replaces one character starting one before the cursor, which is the 你 just committed; hence
    // exactly one backspace.
    replace.setCommitString(QString::fromUtf8("妳"), -1, 1);
    QCoreApplication::sendEvent(overlay, &replace);
    EXPECT_EQ(rec.take(), (Lines{"text <bs>", "text 妳"}));
    ime("ha", {}, 2);
    ime({}, {}); // composition cancelled
    EXPECT_EQ(rec.take(), Lines{});
    EXPECT_FALSE(overlay->composition().composing());
}

TEST_F(KeysTest, LatchedModifiersMakeChords) {
    int consumed = 0;
    overlay->onModifiersConsumed = [&] { ++consumed; };
    overlay->latchedModifiers = KeyModifiers::command;
    // The committed "c" has a US key, usage 6, so with command latched it becomes a full chord
    // instead of text. The latch is good for one use and is empty afterwards.
    ime({}, "c");
    EXPECT_EQ(rec.take(), (Lines{"key 227 down 1048576", "key 6 down 1048576", "key 6 up 1048576", "key 227 up 0"}));
    EXPECT_EQ(consumed, 1);
    EXPECT_TRUE(overlay->latchedModifiers.isEmpty());
    overlay->latchedModifiers = KeyModifiers::command;
    // "é" has no key of its own, so it goes out as text, but it still uses up the latch.
    ime({}, QString::fromUtf8("é"));
    EXPECT_EQ(rec.take(), Lines{"text é"});
    EXPECT_EQ(consumed, 2);
    overlay->latchedModifiers = KeyModifiers::control;
    // Without a latch this backspace would be sent as text; latched control turns it into a chord
    // around usage 42.
    tap(Qt::Key_Backspace, xBackspace, Qt::NoModifier, "\b");
    EXPECT_EQ(rec.take(), (Lines{"key 224 down 262144", "key 42 down 262144", "key 42 up 262144", "key 224 up 0"}));
}

TEST_F(KeysTest, InputModeNameShowsForOneSecond) {
    window->show();
    overlay->forceActiveFocus();
    ASSERT_TRUE(overlay->hasActiveFocus());
    overlay->inputModeChanged("ja_JP");
    EXPECT_TRUE(overlay->labelShown());
    EXPECT_EQ(overlay->labelText(), QString::fromUtf8("日文")) << "named in the app's language";
    // 0.99 and then 0.02 more land on either side of the one second mark.
    clock->advance(Seconds(0.99));
    EXPECT_TRUE(overlay->labelShown());
    clock->advance(Seconds(0.02));
    EXPECT_FALSE(overlay->labelShown());
}

// Adds the proxy that decides when the overlay holds the keyboard, and records each change it
// reports through onOwnChange.
class ProxyTest : public KeysTest {
protected:
    void SetUp() override {
        // Has to run first, because it creates the overlay and window used below.
        KeysTest::SetUp();
        proxy.onOwnChange = [this](bool own) { owns.push_back(own); };
        proxy.setView(overlay);
        window->show();
    }
    InputOverlayProxy proxy{clock};
    std::vector<bool> owns;
};

TEST_F(ProxyTest, JoiningTakesTheKeyboardForTheHardwareKeyboard) {
    // joined only schedules the focus change; runPending carries it out.
    proxy.joined(overlay);
    EXPECT_FALSE(overlay->hasActiveFocus()) << "deferred a turn";
    clock->runPending();
    EXPECT_TRUE(overlay->hasActiveFocus());
    EXPECT_TRUE(overlay->holdsForHardwareKeyboard);
    EXPECT_EQ(proxy.policy.hold, HardwareKeyboardPolicy::Hold::automatic);
    EXPECT_TRUE(owns.empty());

    // Toggling switches between an own hold and the automatic one. Only these two changes are
    // reported, since joining automatically does not count as own.
    proxy.toggleKeyboard();
    EXPECT_EQ(proxy.policy.hold, HardwareKeyboardPolicy::Hold::own);
    EXPECT_FALSE(overlay->holdsForHardwareKeyboard);
    proxy.toggleKeyboard();
    EXPECT_TRUE(overlay->holdsForHardwareKeyboard);
    EXPECT_EQ(owns, (std::vector<bool>{true, false}));
}

TEST_F(ProxyTest, APanelTakingTheKeyboardReleasesHeldKeys) {
    proxy.joined(overlay);
    clock->runPending();
    key(QEvent::KeyPress, Qt::Key_Control, xCtrl, Qt::ControlModifier);
    // Drops the line for the control press, so that the next check sees only the release.
    rec.take();
    proxy.updateTakers({HardwareKeyboardPolicy::Taker::settings});
    EXPECT_FALSE(overlay->hasActiveFocus());
    EXPECT_EQ(rec.take(), Lines{"key 224 up 0"});
    EXPECT_EQ(proxy.policy.hold, HardwareKeyboardPolicy::Hold::none);
    // With no takers left the overlay gets the keyboard back at once, without a deferred turn.
    proxy.updateTakers({});
    EXPECT_TRUE(overlay->hasActiveFocus());
    EXPECT_EQ(proxy.policy.hold, HardwareKeyboardPolicy::Hold::automatic);
}

TEST_F(ProxyTest, LeavingBeforeTheDeferredJoinDoesNothing) {
    proxy.joined(overlay);
    // The scheduled join is still pending at this point; when it runs it must find the overlay
    // gone from the window and take neither focus nor a hold.
    overlay->setParentItem(nullptr);
    clock->runPending();
    EXPECT_FALSE(overlay->hasActiveFocus());
    EXPECT_EQ(proxy.policy.hold, HardwareKeyboardPolicy::Hold::none);
}

} // namespace
} // namespace tovi
