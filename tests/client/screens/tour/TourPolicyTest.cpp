// The tour's rules as tables: steps and owed topics per layout, moving on and carrying a run,
// the automatic decision, targets, the dim's hole, the fold line, the card's place and width,
// the card texts in both languages, and the memory in the settings.
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

#include "screens/tour/TourPolicy.h"
#include "screens/tour/TourStore.h"

namespace tovi {
namespace {

using T = TourTopic;
using L = TourLayout;
using Kind = TourDecision::Kind;

// Runs the tour's rules as plain functions, without a screen or a clock: tables give a layout, a
// memory or a moment with made-up times, and the results are compared whole. The rules build on
// one another, from the steps of a layout to those still owed, then to the decision to start and
// to carrying a run into a new layout. Further tests check the geometry of hole, fold and card by
// exact numbers, and the card texts word for word. The last one takes the memory through the
// preferences and back. The helper builds a memory from the seen topics and the skip flag.
TourMemory seen(std::set<TourTopic> topics, bool skipped = false) {
    TourMemory m;
    m.seen = std::move(topics);
    m.skipped = skipped;
    return m;
}

TEST(TourPolicyTest, StepsAndOwedTopicsForEveryLayout) {
    struct Case {
        L layout;
        bool voiceOver;
        TourMemory memory;
        // The steps are what a layout can show, whatever has been seen; the owed ones are those
        // less the seen topics. With voice over, portrait and bar seen, the steps are bar,
        // settings and laptop, and settings and laptop are owed. A skip empties the owed list but
        // leaves the steps alone.
        std::vector<T> steps, owed;
    };
    const std::vector<Case> cases{
        {L::landscape, false, {}, {T::touch, T::bar, T::settings}, {T::touch, T::bar, T::settings}},
        {L::portrait, false, {}, {T::touch, T::bar, T::settings, T::laptop}, {T::touch, T::bar, T::settings, T::laptop}},
        {L::phone, false, {}, {T::touch, T::bar, T::settings, T::laptop}, {T::touch, T::bar, T::settings, T::laptop}},
        {L::landscape, true, {}, {T::bar, T::settings}, {T::bar, T::settings}},
        {L::portrait, true, seen({T::bar}), {T::bar, T::settings, T::laptop}, {T::settings, T::laptop}},
        {L::phone, false, seen({T::touch, T::settings}), {T::touch, T::bar, T::settings, T::laptop}, {T::bar, T::laptop}},
        {L::portrait, false, seen({}, true), {T::touch, T::bar, T::settings, T::laptop}, {}},
        {L::landscape, false, seen({T::touch, T::bar, T::settings}), {T::touch, T::bar, T::settings}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.layout)) + (c.voiceOver ? " voiceOver" : ""));
        EXPECT_EQ(TourPolicy::steps(c.layout, c.voiceOver), c.steps);
        EXPECT_EQ(TourPolicy::owed(c.layout, c.voiceOver, c.memory), c.owed);
    }
}

TEST(TourPolicyTest, NextEndsOnTheLastStepOrAnUnknownOne) {
    // The fields are the steps, the current step, the steps passed so far and whether the run is a
    // replay.
    const TourRun run{{T::touch, T::bar}, T::touch, {}, false};
    const auto moved = TourPolicy::next(run);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->at, T::bar);
    EXPECT_EQ(moved->passed, (std::set{T::touch}));
    // The moved run stands on bar, its last step, so there is no further run to return.
    EXPECT_FALSE(TourPolicy::next(*moved));
    // The current step is not among the steps, so there is no place to go on from and the run ends
    // as well.
    EXPECT_FALSE(TourPolicy::next(TourRun{{T::bar, T::settings}, T::laptop, {}, false}));
}

TEST(TourPolicyTest, CarryingARunToAnotherLayout) {
    struct Case {
        const char* what;
        TourRun run;
        L to;
        bool voiceOver;
        TourMemory memory;
        // Empty means that the run ends with the change of layout.
        std::optional<TourRun> carried;
    };
    const std::vector<Case> cases{
        {"bar stays bar", {{T::touch, T::bar, T::settings}, T::bar, {T::touch}, false}, L::portrait, false,
         seen({T::touch}), TourRun{{T::touch, T::bar, T::settings, T::laptop}, T::bar, {T::touch}, false}},
        {"laptop has nothing after it in landscape", {{T::touch, T::bar, T::settings, T::laptop}, T::laptop,
         {T::touch, T::bar, T::settings}, false}, L::landscape, false, seen({T::touch, T::bar, T::settings}), std::nullopt},
        {"seen steps drop unless passed in this run", {{T::bar, T::settings}, T::bar, {}, false}, L::portrait, false,
         seen({T::touch, T::settings}), TourRun{{T::bar, T::laptop}, T::bar, {}, false}},
        {"a replay keeps every step", {{T::touch, T::bar, T::settings}, T::settings, {T::touch, T::bar}, true},
         L::portrait, false, seen({T::touch, T::bar, T::settings, T::laptop}),
         TourRun{{T::touch, T::bar, T::settings, T::laptop}, T::settings, {T::touch, T::bar}, true}},
        {"voice over drops touch and moves on", {{T::touch, T::bar, T::settings}, T::touch, {}, false}, L::landscape,
         true, {}, TourRun{{T::bar, T::settings}, T::bar, {}, false}},
        {"nothing left", {{T::laptop}, T::laptop, {}, false}, L::landscape, false, seen({T::touch, T::bar, T::settings}),
         std::nullopt},
    };
    // A seen step survives only if this run passed it. In the first row touch is both seen and
    // passed, so it stays; in the third touch and settings are seen but not passed, so of
    // portrait's four steps only bar and laptop remain. When the current step is dropped, the run
    // moves to the next one left, as from touch to bar with voice over, or ends if none follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TourPolicy::carry(c.run, c.to, c.voiceOver, c.memory), c.carried);
    }
}

TEST(TourPolicyTest, TheAutomaticDecision) {
    // The picture came at 10, the layout at 5.
    const auto moment = [](const std::function<void(TourMoment&)>& change) {
        TourMoment m;
        // The second is counted from the later of picture and layout. Here that is 10, so 11.5 is
        // past the wait and an unchanged moment starts the tour. With the layout at 11 the wait
        // runs to 12.0 and the decision is to come back then.
        m.now = 11.5;
        m.pictureAt = 10;
        m.layoutAt = 5;
        // Applied after the defaults so that a row can override any of them, even take the picture
        // time away.
        change(m);
        return m;
    };
    struct Case {
        const char* what;
        TourMoment moment;
        L layout;
        TourMemory memory;
        // The last field is when to look again. It is set only while the second runs; with no
        // picture yet the answer is also later, but without a time, as there is nothing to count
        // from.
        TourDecision decision;
    };
    const std::vector<Case> cases{
        {"starts a second after the picture", moment([](TourMoment&) {}), L::landscape, {},
         {Kind::start, {T::touch, T::bar, T::settings}, {}}},
        {"exactly 1.0 s no longer waits", moment([](TourMoment& m) { m.now = 11.0; }), L::landscape, {},
         {Kind::start, {T::touch, T::bar, T::settings}, {}}},
        {"0.99 s waits to the second", moment([](TourMoment& m) { m.now = 10.99; }), L::landscape, {}, {Kind::later, {}, 11.0}},
        {"a later layout change restarts the second", moment([](TourMoment& m) { m.layoutAt = 11; }), L::portrait, {},
         {Kind::later, {}, 12.0}},
        {"no picture waits for it", moment([](TourMoment& m) { m.pictureAt.reset(); }), L::landscape, {}, {Kind::later, {}, {}}},
        {"offered already", moment([](TourMoment& m) { m.offered = true; }), L::landscape, {}, {Kind::nothing, {}, {}}},
        {"disabled", moment([](TourMoment& m) { m.enabled = false; }), L::landscape, {}, {Kind::nothing, {}, {}}},
        {"activity at the picture time counts", moment([](TourMoment& m) { m.activityAt = 10; }), L::landscape, {},
         {Kind::userActive, {}, {}}},
        {"activity before it does not", moment([](TourMoment& m) { m.activityAt = 9.9; }), L::landscape, {},
         {Kind::start, {T::touch, T::bar, T::settings}, {}}},
        {"a finger down", moment([](TourMoment& m) { m.touchesDown = 1; }), L::landscape, {}, {Kind::userBusy, {}, {}}},
        {"the screen busy", moment([](TourMoment& m) { m.busy = true; }), L::landscape, {}, {Kind::userBusy, {}, {}}},
        {"after a skip", moment([](TourMoment&) {}), L::portrait, seen({}, true), {Kind::nothing, {}, {}}},
        {"decided: only laptop upright", moment([](TourMoment& m) { m.decided = true; }), L::portrait, {},
         {Kind::start, {T::laptop}, {}}},
        {"decided: nothing in landscape", moment([](TourMoment& m) { m.decided = true; }), L::landscape, {},
         {Kind::nothing, {}, {}}},
        {"decided: laptop already seen", moment([](TourMoment& m) { m.decided = true; }), L::phone, seen({T::laptop}),
         {Kind::nothing, {}, {}}},
        {"voice over without touch", moment([](TourMoment& m) { m.voiceOver = true; }), L::phone, seen({T::bar}),
         {Kind::start, {T::settings, T::laptop}, {}}},
    };
    // Limits to keep: the wait is over at exactly 1.0 s, and activity counts from the very moment
    // of the picture, so 10 stops the tour and 9.9 does not. Once the session is decided, laptop
    // is the one topic that can still start, and only in a layout that has it and while it is
    // unseen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TourPolicy::automatic(c.moment, c.layout, c.memory), c.decision);
    }
}

TEST(TourPolicyTest, TargetsOfEveryStepAndLayout) {
    using G = TourTarget;
    struct Case {
        T topic;
        L layout;
        bool thumbnails;
        std::vector<G> targets;
    };
    const std::vector<Case> cases{
        {T::touch, L::landscape, true, {G::stream}},         {T::touch, L::phone, false, {G::stream}},
        {T::bar, L::landscape, true, {G::strip, G::textSize, G::keyboard}},
        {T::bar, L::portrait, true, {G::strip, G::textSize}},
        {T::bar, L::phone, true, {G::strip, G::textSize, G::keyboard}},
        {T::bar, L::phone, false, {G::apps, G::textSize, G::keyboard}},
        {T::settings, L::portrait, true, {G::settings}},     {T::laptop, L::portrait, true, {G::keys, G::trackpad}},
        {T::laptop, L::phone, false, {G::keys, G::trackpad}},
    };
    // Vectors are compared, so the order of the targets counts too. Without thumbnails the phone's
    // bar step points at the apps button in place of the strip, and in portrait that step leaves
    // the keyboard out.
    for (const auto& c : cases) EXPECT_EQ(TourPolicy::targets(c.topic, c.layout, c.thumbnails), c.targets);
}

TEST(TourPolicyTest, TheDimsHoleAndTheFoldLine) {
    const QSizeF screen(800, 600);
    // A null rectangle and one of zero width are both ignored, and with no usable target there is
    // no hole.
    EXPECT_FALSE(TourPolicy::cutout({QRectF(), QRectF(10, 10, 0, 20)}, screen));
    // One hole spans all targets: they reach from 10,10 to 110,60, and 4 points of margin on every
    // side give 6,6 to 114,64, which is 108 by 58.
    EXPECT_EQ(TourPolicy::cutout({QRectF(10, 10, 20, 20), QRectF(100, 50, 10, 10)}, screen), QRectF(6, 6, 108, 58));
    // The margin comes first and the clipping after it: -24 to 84 across and 576 to 684 down are
    // cut to the screen, leaving 84 by 24.
    EXPECT_EQ(TourPolicy::cutout({QRectF(-20, 580, 100, 100)}, screen), QRectF(0, 576, 84, 24));
    // A target wholly off the screen leaves nothing after clipping, so there is no hole rather
    // than an empty one.
    EXPECT_FALSE(TourPolicy::cutout({QRectF(900, 10, 20, 20)}, screen));

    // With nothing known about a fold, the middle of the height serves as the line, but only for
    // some window shapes: 700 by 1000 gives 500, while a taller or slightly narrower window gives
    // none.
    EXPECT_EQ(TourPolicy::crease({700, 1000}, FoldInfo{}), 500);
    EXPECT_FALSE(TourPolicy::crease({700, 1100}, FoldInfo{}));
    EXPECT_FALSE(TourPolicy::crease({599, 1000}, FoldInfo{}));
    // A known fold lying across the window is used by its top edge, 480, not by its middle at 490.
    EXPECT_EQ(TourPolicy::crease({700, 1000}, FoldInfo{FoldInfo::Known{PhoneRect{0, 480, 700, 20}}}), 480);
    // This fold is 20 wide and 1000 high, so it runs down the window and gives no line to split
    // top from bottom.
    EXPECT_FALSE(TourPolicy::crease({700, 1000}, FoldInfo{FoldInfo::Known{PhoneRect{340, 0, 20, 1000}}}));
    EXPECT_FALSE(TourPolicy::crease({700, 1000}, FoldInfo{FoldInfo::Known{}}));
}

TEST(TourPolicyTest, TheCardsWidth) {
    const FoldInfo none;
    // A low landscape window gets a wider card, 480 at a height of 500 against 360 at a height of
    // 800, so that its text needs less height.
    EXPECT_EQ(TourPolicy::cardWidth(L::landscape, {1200, 500}, false, none, {}), 480);
    // The width is capped at the window less 16 on each side: 500 - 32 = 468, and likewise 390 -
    // 32 = 358 in portrait.
    EXPECT_EQ(TourPolicy::cardWidth(L::landscape, {500, 500}, false, none, {}), 468);
    EXPECT_EQ(TourPolicy::cardWidth(L::landscape, {1200, 800}, false, none, {}), 360);
    EXPECT_EQ(TourPolicy::cardWidth(L::landscape, {1200, 800}, true, none, {}), 560);
    EXPECT_EQ(TourPolicy::cardWidth(L::portrait, {390, 800}, false, none, {}), 358);
    const FoldInfo fold{FoldInfo::Known{PhoneRect{300, 0, 20, 800}}};
    // The card keeps to the side of the fold where its targets are. Left of the fold at 300 there
    // is room for 300 - 16 = 284; the targets at 500 lie to the right, where the usual 360 fits.
    EXPECT_EQ(TourPolicy::cardWidth(L::landscape, {1000, 800}, false, fold, QRectF(100, 10, 50, 20)), 284);
    EXPECT_EQ(TourPolicy::cardWidth(L::landscape, {1000, 800}, false, fold, QRectF(500, 10, 50, 20)), 360);
}

TEST(TourPolicyTest, TheCardsPlace) {
    const auto input = [](L layout, QSizeF screen, double height, std::optional<QRectF> targets) {
        TourPlaceInput in;
        in.card = QSizeF(360, height);
        in.targets = targets;
        in.screen = screen;
        in.layout = layout;
        // The picture fills everything under a bar 60 high; the portrait case replaces this with
        // an upper half.
        in.stream = QRectF(0, 60, screen.width(), screen.height() - 60);
        return in;
    };
    // Landscape: under the bar's targets with a tail up, pointing at their middle.
    auto placed = TourPolicy::place(input(L::landscape, {1200, 800}, 300, QRectF(400, 10, 300, 40)));
    // The targets' middle is 400 + 150 = 550, so a card 360 wide starts at 370. Its top is the
    // targets' bottom, 50, plus a gap of 12.
    EXPECT_EQ(placed.frame, QRectF(370, 62, 360, 300));
    ASSERT_TRUE(placed.tail);
    EXPECT_EQ(placed.tail->edge, TourTail::Edge::up);
    // Given in screen coordinates, not from the card's left edge.
    EXPECT_EQ(placed.tail->x, 550);
    // Room below of at least 200 but less than the card: cut to the room.
    placed = TourPolicy::place(input(L::landscape, {1200, 500}, 600, QRectF(400, 10, 300, 40)));
    // The room ends 16 above the window's bottom: 484 - 62 = 422.
    EXPECT_EQ(placed.frame, QRectF(370, 62, 360, 422));
    // Less than 200 and less than the card: lifted, and it reports covering its targets.
    placed = TourPolicy::place(input(L::landscape, {1200, 500}, 300, QRectF(400, 300, 300, 40)));
    // Below the targets only 484 - 352 = 132 is left, so the card's bottom goes to 484 and its top
    // to 184. It then lies over the targets at 300 to 340, and a tail would have nothing to point
    // at.
    EXPECT_EQ(placed.frame, QRectF(370, 184, 360, 300));
    EXPECT_FALSE(placed.tail);
    EXPECT_TRUE(placed.coversTargets);
    // The touch step: centred on the picture, no tail.
    auto touch = input(L::landscape, {1200, 800}, 300, QRectF(0, 60, 1200, 740));
    touch.isStream = true;
    placed = TourPolicy::place(touch);
    // The picture's centre is 600,430, and half the card, 180 by 150, is taken off it.
    EXPECT_EQ(placed.frame, QRectF(420, 280, 360, 300));
    EXPECT_FALSE(placed.tail);
    // Portrait: its bottom on the room's bottom, a tail down when the targets are just below.
    auto portrait = input(L::portrait, {800, 1200}, 300, QRectF(100, 520, 400, 60));
    portrait.stream = QRectF(0, 0, 800, 500);
    placed = TourPolicy::place(portrait);
    // The picture ends at 500, so the card's bottom is 12 above that at 488 and its top at 188.
    // Across, it is centred on the targets at 300.
    EXPECT_EQ(placed.frame, QRectF(120, 188, 360, 300));
    ASSERT_TRUE(placed.tail);
    EXPECT_EQ(placed.tail->edge, TourTail::Edge::down);
    // Targets far below the card: no tail.
    portrait.targets = QRectF(100, 900, 400, 200);
    EXPECT_FALSE(TourPolicy::place(portrait).tail);
    // A narrow card's tail sits at its own centre.
    auto narrow = input(L::landscape, {1200, 800}, 100, QRectF(400, 10, 300, 40));
    narrow.card = QSizeF(50, 100);
    placed = TourPolicy::place(narrow);
    ASSERT_TRUE(placed.tail);
    EXPECT_EQ(placed.tail->x, placed.frame.center().x());
}

TEST(TourPolicyTest, SpokenTitles) {
    TourCopy copy;
    copy.title = "Settings";
    EXPECT_EQ(TourPolicy::spokenTitle(copy, 0, 1), "Settings");
    // The index counts from zero, so 2 is spoken as step 3. A run of one step, as above, leaves
    // the count out.
    EXPECT_EQ(TourPolicy::spokenTitle(copy, 2, 3), "Settings, step 3 of 3");
}

QStringList lines(const TourCopy& copy) {
    QStringList out;
    for (const auto& row : copy.rows) {
        QString line;
        // Strong spans are put in brackets so that one string checks both the words and which of
        // them are emphasised.
        for (const auto& span : row.spans) line += span.strong ? "[" + span.text + "]" : span.text;
        out << line;
    }
    return out;
}

TEST(TourPolicyTest, CardTextsInEnglish) {
    TourCopyInput in;
    in.mac = "";
    auto copy = TourPolicy::copy(in);
    EXPECT_EQ(copy.title, "Tap, Hold and Drag");
    EXPECT_EQ(copy.subtitle, "What you do here happens on your Mac.");
    EXPECT_EQ(lines(copy), (QStringList{"[Tap] to click.", "[Touch and hold] to right-click.", "[Drag] to scroll."}));
    EXPECT_EQ(copy.hint, "The picture of your Mac fills the screen below the bar.");
    in.device = "iPad";
    // The device is part of the copy's input: on an iPad the last row of the touch card carries
    // the pencil symbol.
    EXPECT_EQ(TourPolicy::copy(in).rows.back().symbol, "applepencil");

    in = {};
    in.mac = "Studio";
    in.topic = T::bar;
    in.layout = L::phone;
    // Without thumbnails the first row is about Apps instead of the strip, in step with the
    // targets of the phone layout.
    in.thumbnails = false;
    copy = TourPolicy::copy(in);
    EXPECT_EQ(lines(copy), (QStringList{
                               "[Apps] lists the apps on Studio: tap an open one again for its next window.",
                               "[Aa]: touch it and slide to make a window\u2019s text larger or smaller.",
                               "[Keyboard] types on Studio, on screen or with a hardware keyboard.",
                           }));
    EXPECT_EQ(copy.hint, "Under the picture, in the row of buttons: Apps, Aa and Keyboard.");

    in.topic = T::settings;
    // The device was cleared with the rest of the input above, which is why the last row speaks of
    // a window and not of turning a device.
    in.layout = L::landscape;
    copy = TourPolicy::copy(in);
    EXPECT_EQ(copy.rows.size(), 3u);
    // A window reaches the keys by being made tall, not by turning.
    EXPECT_EQ(lines(copy).back(), "[Make the window taller than it is wide] for a trackpad and keys.");
    EXPECT_EQ(copy.rows.back().symbol, "arrow.up.and.down") << "a window made taller, not a phone";

    in.topic = T::laptop;
    in.layout = L::portrait;
    // The opening subtitle belongs to a card that starts its run; further down the flag is off and
    // the subtitle must be gone.
    in.firstOfRun = true;
    in.device = "iPhone";
    copy = TourPolicy::copy(in);
    EXPECT_EQ(copy.subtitle, "Upright, Velnor Tovi adds keys and a trackpad.");
    EXPECT_EQ(copy.rows.front().spoken, "Command, Option, Control and Shift stay on for the next key or trackpad click: "
                                        "tap Command, then C, to copy.");
    EXPECT_EQ(lines(copy).back(), "[Touch and hold] the trackpad, [then drag], to move a window or select text.");
    in.firstOfRun = false;
    // Voice over leaves this card two rows.
    in.voiceOver = true;
    copy = TourPolicy::copy(in);
    EXPECT_FALSE(copy.subtitle);
    EXPECT_EQ(copy.rows.size(), 2u);
    // Every row but the shortcut row is spoken as it is written.
    for (std::size_t i = 1; i < copy.rows.size(); ++i) EXPECT_EQ(copy.rows[i].spoken, QString(lines(copy)[int(i)]).remove('[').remove(']'));
}

TEST(TourPolicyTest, CardTextsInChinese) {
    TourCopyInput in;
    in.chinese = true;
    in.mac = "";
    auto copy = TourPolicy::copy(in);
    EXPECT_EQ(copy.title, "用手指，操作你的 Mac");
    EXPECT_EQ(copy.subtitle, "這裡的操作會即時傳到 你的 Mac。");
    EXPECT_EQ(lines(copy), (QStringList{"[點一下]，就是滑鼠點擊。", "[按住畫面]，開啟右鍵選單。", "[拖曳畫面]，捲動內容。"}));
    EXPECT_EQ(copy.hint, "Mac 畫面位於上方工具列下方。");

    in.mac = "Studio";
    in.topic = T::bar;
    copy = TourPolicy::copy(in);
    EXPECT_EQ(copy.title, "視窗與文字大小");
    EXPECT_EQ(lines(copy).back(), "[鍵盤]：使用螢幕或實體鍵盤，在 Studio 輸入文字。");
    EXPECT_EQ(copy.hint, "控制項位於上方工具列，「視窗」按鈕之後。");

    in.topic = T::settings;
    copy = TourPolicy::copy(in);
    EXPECT_EQ(copy.title, "設定與重看教學");
    EXPECT_EQ(lines(copy).back(), "[把視窗拉成直向]，即可使用觸控板與快捷鍵。");
    // Only the device differs from the line above, and the last row changes from stretching a
    // window to standing the device upright.
    in.device = "iPhone";
    EXPECT_EQ(lines(TourPolicy::copy(in)).back(), "[將裝置直立]，即可使用觸控板與快捷鍵。");

    in.topic = T::laptop;
    in.layout = L::portrait;
    in.firstOfRun = true;
    // The sentence now tells the person to lay the device on its side for the keys, though the
    // layout is still portrait.
    in.keysOnItsSide = true;
    copy = TourPolicy::copy(in);
    // The sentence its English twin says.
    EXPECT_EQ(copy.subtitle, "橫放裝置，Tovi 會加上快捷鍵與觸控板。");
    EXPECT_EQ(copy.rows.front().spoken, "Command、Option、Control、Shift 會保留到下一個按鍵；先選 Command，再選 C，就能複製。");
    EXPECT_EQ(copy.hint, "快捷鍵與觸控板位於畫面下方。");
    // The flag for keys on its side is still set, but on a Mac the window wording wins.
    in.device = "Mac";
    EXPECT_EQ(TourPolicy::copy(in).subtitle, "視窗拉成直向時，Tovi 會加上快捷鍵與觸控板。");
}

TEST(TourPolicyTest, TheMemoryInTheSettings) {
    auto preferences = std::make_shared<MemoryPreferences>();
    EXPECT_EQ(TourStore(preferences).memory(), TourMemory{});
    // Out of order, with a space and an unknown name: the unknown one is dropped on reading, and
    // saving writes the rest back in topic order as touch,settings.
    preferences->values[TourStore::seenKey] = "settings, nonsense,touch";
    // Made after the value is in place, so the check holds whether the store reads on creation or
    // on each call.
    TourStore store(preferences);
    EXPECT_EQ(store.memory(), seen({T::touch, T::settings}));
    auto memory = store.memory();
    memory.skipped = true;
    store.save(memory);
    EXPECT_EQ(preferences->values[TourStore::seenKey], "touch,settings");
    EXPECT_EQ(preferences->values[TourStore::skippedKey], "true");
    // A fresh store has nothing but the preferences to read from, so this proves that the memory
    // survives the round trip.
    EXPECT_EQ(TourStore(preferences).memory(), memory);
}

} // namespace
} // namespace tovi
