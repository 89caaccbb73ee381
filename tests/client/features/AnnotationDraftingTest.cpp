// The live annotation canvas's drag-to-mark rule: what each change of a drag draws and sends.
#include <gtest/gtest.h>

#include "markup/AnnotationDrafting.h"
#include "markup/MarkupModel.h"
#include "testing/OffscreenApp.h"

namespace tovi {
namespace {

using Tool = ToviAnnotationTool;
using Packet = ToviAnnotationPacket;

const QSizeF area(1000, 500);

struct Canvas {
    AnnotationDrafting drafting;
    ToviAnnotations state{Uuid::random(), {}};
    AnnotationDrafting::Choice choice;
    double now = 100;
    QPointF start;

    std::vector<Packet> at(QPointF location, bool ended = false, double later = 0.05) {
        now += later;
        return drafting.mark(state, choice, {location, start, area, ended}, now);
    }
    std::vector<Packet> press(QPointF location) {
        start = location;
        return at(location);
    }
    static const ToviInkMark& drawn(const std::vector<Packet>& packets) {
        return std::get<Packet::Draw>(packets.at(0).value).mark;
    }
};

TEST(AnnotationDrafting, APenTapIsSentAtTouchDownAndOnceMoreUnchangedAtTheLift) {
    Canvas c;
    const auto down = c.press({500, 250});
    ASSERT_EQ(down.size(), 1u);
    const auto up = c.at({500, 250}, true, 0.001); // the lift is never held back
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(Canvas::drawn(down), Canvas::drawn(up));
    EXPECT_EQ(Canvas::drawn(up).points, (std::vector<ToviInkPoint>{{0.5, 0.5}}));
    EXPECT_EQ(std::get<Packet::Draw>(up[0].value).session, c.state.session);
    EXPECT_FALSE(c.drafting.draft());
}

TEST(AnnotationDrafting, UpdatesWithinTheIntervalAreHeldBackButTheFinalFormAlwaysGoes) {
    Canvas c;
    ASSERT_EQ(c.press({100, 100}).size(), 1u);
    EXPECT_TRUE(c.at({110, 100}, false, 0.01).empty());
    EXPECT_TRUE(c.at({120, 100}, false, 0.01).empty());
    const auto next = c.at({130, 100}, false, 0.03);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(Canvas::drawn(next).points.size(), 4u); // the whole mark, same id
    // A second mark right after the first: its first update waits, its end does not.
    c.at({140, 100}, true, 0.001);
    c.start = {300, 300};
    EXPECT_TRUE(c.at({300, 300}, false, 0.001).empty());
    const auto end = c.at({310, 300}, true, 0.001);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(Canvas::drawn(end).points.size(), 2u);
}

TEST(AnnotationDrafting, FreehandSkipsRepeatsClampsAndThinsAt256) {
    Canvas c;
    c.press({-50, 250}); // outside: clamped to the edge
    EXPECT_EQ(c.drafting.draft()->points.front(), (ToviInkPoint{0, 0.5}));
    c.at({-80, 250}); // the same normalised point: no repeat
    EXPECT_EQ(c.drafting.draft()->points.size(), 1u);
    for (int i = 1; i < 256; ++i) c.at({double(i), 250});
    ASSERT_EQ(c.drafting.draft()->points.size(), 256u);
    const auto before = c.drafting.draft()->points;
    c.at({999, 250});
    const auto& after = c.drafting.draft()->points;
    ASSERT_EQ(after.size(), 129u);
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after.back(), (ToviInkPoint{0.999, 0.5}));
}

TEST(AnnotationDrafting, ShapesHoldTwoPointsAndTextStaysAtTouchDown) {
    for (const auto tool : {Tool::rectangle, Tool::arrow}) {
        Canvas c;
        c.choice.tool = tool;
        c.press({100, 100});
        c.at({400, 300});
        const auto back = c.at({100, 100}, true);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(Canvas::drawn(back).points, (std::vector<ToviInkPoint>{{0.1, 0.2}, {0.1, 0.2}}));
    }
    Canvas c;
    c.choice.tool = Tool::text;
    EXPECT_TRUE(c.press({100, 100}).empty()); // no text: nothing placed, nothing sent
    EXPECT_TRUE(c.at({100, 100}, true).empty());
    c.choice.text = "看這裡";
    c.press({100, 100});
    const auto placed = c.at({600, 400}, true);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(Canvas::drawn(placed).points, (std::vector<ToviInkPoint>{{0.1, 0.2}}));
    EXPECT_EQ(Canvas::drawn(placed).text, "看這裡");
    EXPECT_EQ(Canvas::drawn(placed).tool, ToviInkMark::Tool::text);
}

TEST(AnnotationDrafting, At64MarksDrawingStopsButTheEraserWorksAndAStartedMarkFinishes) {
    Canvas c;
    for (int i = 0; i < 63; ++i)
        c.state.marks.push_back({Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::red, {{0.9, 0.9}}, ""});
    c.press({100, 100}); // begun below the limit
    c.state.marks.push_back({Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::red, {{0.5, 0.5}}, ""});
    EXPECT_EQ(c.at({200, 100}, true).size(), 1u);
    EXPECT_TRUE(c.press({300, 300}).empty());
    EXPECT_FALSE(c.drafting.draft());

    // The eraser takes the topmost mark under the finger, again on each change.
    c.choice.tool = Tool::erase;
    const auto erased = c.press({500, 250});
    ASSERT_EQ(erased.size(), 1u);
    EXPECT_EQ(std::get<Packet::Erase>(erased[0].value).mark, c.state.marks.back().id);
    EXPECT_EQ(c.at({501, 250}).size(), 1u);
    EXPECT_EQ(std::get<Packet::Erase>(c.at({900, 450}, true).at(0).value).mark, c.state.marks[62].id);
    EXPECT_TRUE(c.press({100, 400}).empty());
}

TEST(AnnotationDrafting, TheDraftShowsOverItsEchoedOlderFormAndGoesWhenDiscarded) {
    Canvas c;
    c.press({100, 100});
    c.at({200, 100});
    auto echoed = *c.drafting.draft();
    echoed.points.pop_back();
    c.state.marks = {{Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::red, {{0.9, 0.9}}, ""}, echoed};
    auto shown = c.drafting.shown(c.state);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back(), *c.drafting.draft());
    c.drafting.discardDraft();
    EXPECT_EQ(c.drafting.shown(c.state), c.state.marks);
    EXPECT_TRUE(c.drafting.mark(c.state, c.choice, {{1, 1}, {1, 1}, QSizeF(0, 500), false}, c.now).empty());
}

TEST(AnnotationTools, LabelsNameTheToolsAndNothingElse) {
    EXPECT_EQ(ToviAnnotationTools::named("螢光筆"), Tool::highlighter);
    EXPECT_EQ(ToviAnnotationTools::named("橡皮擦"), Tool::erase);
    EXPECT_EQ(ToviAnnotationTools::named("pen"), std::nullopt);
    EXPECT_EQ(ToviAnnotationTools::markTool(Tool::text), ToviInkMark::Tool::text);
    EXPECT_EQ(ToviAnnotationTools::markTool(Tool::erase), std::nullopt);
}

} // namespace
} // namespace tovi
