// The live annotation canvas's drag-to-mark rule (what each change of a drag draws and sends), and
// the window's markup model over the session services.
#include <gtest/gtest.h>

#include "markup/AnnotationDrafting.h"
#include "markup/MarkupModel.h"
#include "session/SessionServices.h"
#include "testing/OffscreenApp.h"

namespace tovi {
namespace {

using Tool = ToviAnnotationTool;
using Packet = ToviAnnotationPacket;

// Points are normalised by width and height separately: {100, 100} becomes {0.1, 0.2} and {500,
// 250} becomes {0.5, 0.5}.
const QSizeF area(1000, 500);

// One finger on the canvas with a clock moved by hand. `state` stands for the marks the Mac has
// confirmed; drawing does not add to it, so a test edits it to play the Mac's answers.
struct Canvas {
    AnnotationDrafting drafting;
    ToviAnnotations state{Uuid::random(), {}};
    AnnotationDrafting::Choice choice;
    double now = 100;
    QPointF start;

    // Each change first moves the clock by `later`. The default 0.05 s is long enough for an
    // update not to be held back; tests of the interval pass less.
    std::vector<Packet> at(QPointF location, bool ended = false, double later = 0.05) {
        now += later;
        return drafting.mark(state, choice, {location, start, area, ended}, now);
    }
    // A touch-down is a change whose location equals its start. `start` then stays put for the
    // rest of the drag.
    std::vector<Packet> press(QPointF location) {
        start = location;
        return at(location);
    }
    // Throws if nothing was sent or the first packet is not a Draw. The reference points into
    // `packets`, so keep the vector in a variable while using it.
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
    // The lift ends the draft; from here the mark shows only once it is in the state.
    EXPECT_FALSE(c.drafting.draft());
}

TEST(AnnotationDrafting, UpdatesWithinTheIntervalAreHeldBackButTheFinalFormAlwaysGoes) {
    Canvas c;
    ASSERT_EQ(c.press({100, 100}).size(), 1u);
    EXPECT_TRUE(c.at({110, 100}, false, 0.01).empty());
    EXPECT_TRUE(c.at({120, 100}, false, 0.01).empty());
    // 0.05 s after the first send, where the two changes before came at 0.01 and 0.02. Held-back
    // changes still lengthen the draft: one point from the press and three moves make the four
    // expected below.
    const auto next = c.at({130, 100}, false, 0.03);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(Canvas::drawn(next).points.size(), 4u); // the whole mark, same id
    // A second mark right after the first: its first update waits, its end does not.
    c.at({140, 100}, true, 0.001);
    // Set directly, because `press` would move the clock by the full default and the first update
    // would no longer be too early. The interval runs on across marks.
    c.start = {300, 300};
    EXPECT_TRUE(c.at({300, 300}, false, 0.001).empty());
    const auto end = c.at({310, 300}, true, 0.001);
    ASSERT_EQ(end.size(), 1u);
    // The point that was held back is not lost: it leaves with the end.
    EXPECT_EQ(Canvas::drawn(end).points.size(), 2u);
}

TEST(AnnotationDrafting, FreehandSkipsRepeatsClampsAndThinsAt256) {
    Canvas c;
    c.press({-50, 250}); // outside: clamped to the edge
    EXPECT_EQ(c.drafting.draft()->points.front(), (ToviInkPoint{0, 0.5}));
    c.at({-80, 250}); // the same normalised point: no repeat
    EXPECT_EQ(c.drafting.draft()->points.size(), 1u);
    // 255 new points join the one already there and fill the draft to 256 without thinning.
    for (int i = 1; i < 256; ++i) c.at({double(i), 250});
    ASSERT_EQ(c.drafting.draft()->points.size(), 256u);
    // A copy, since the next change rewrites the draft.
    const auto before = c.drafting.draft()->points;
    c.at({999, 250});
    const auto& after = c.drafting.draft()->points;
    // Every second point is kept: indexes 0, 2, ... 254 make 128, and the new point makes 129. So
    // the old index 2 is now index 1, and the newest point stays last.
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
        // Back at the start, the shape is the start point twice. Had the points piled up as in
        // freehand, {0.4, 0.6} from the change before would still be among them.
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
    // The finger lifts far away at {0.6, 0.8}, yet the text keeps its touch-down point.
    const auto placed = c.at({600, 400}, true);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(Canvas::drawn(placed).points, (std::vector<ToviInkPoint>{{0.1, 0.2}}));
    EXPECT_EQ(Canvas::drawn(placed).text, "看這裡");
    EXPECT_EQ(Canvas::drawn(placed).tool, ToviInkMark::Tool::text);
}

TEST(AnnotationDrafting, At64MarksDrawingStopsButTheEraserWorksAndAStartedMarkFinishes) {
    Canvas c;
    // 63 marks piled on one spot, away from where the drags below draw, leave room for just one
    // more.
    for (int i = 0; i < 63; ++i)
        c.state.marks.push_back({Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::red, {{0.9, 0.9}}, ""});
    c.press({100, 100}); // begun below the limit
    // The 64th mark arrives while the drag is open. The limit counts when a mark begins, so the
    // open one may still end, while the next press is refused.
    c.state.marks.push_back({Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::red, {{0.5, 0.5}}, ""});
    EXPECT_EQ(c.at({200, 100}, true).size(), 1u);
    EXPECT_TRUE(c.press({300, 300}).empty());
    EXPECT_FALSE(c.drafting.draft());

    // The eraser takes the topmost mark under the finger, again on each change.
    c.choice.tool = Tool::erase;
    const auto erased = c.press({500, 250});
    ASSERT_EQ(erased.size(), 1u);
    EXPECT_EQ(std::get<Packet::Erase>(erased[0].value).mark, c.state.marks.back().id);
    // The first erase has not changed the state, so the same mark is found and sent again.
    EXPECT_EQ(c.at({501, 250}).size(), 1u);
    // {900, 450} is {0.9, 0.9}, where the 63 piled marks lie; the last added, index 62, is on top.
    EXPECT_EQ(std::get<Packet::Erase>(c.at({900, 450}, true).at(0).value).mark, c.state.marks[62].id);
    // No mark lies near {0.1, 0.8}, so nothing is sent.
    EXPECT_TRUE(c.press({100, 400}).empty());
}

TEST(AnnotationDrafting, TheDraftShowsOverItsEchoedOlderFormAndGoesWhenDiscarded) {
    Canvas c;
    c.press({100, 100});
    c.at({200, 100});
    // The draft less its newest point plays the echo of an update sent earlier, with the same id.
    auto echoed = *c.drafting.draft();
    echoed.points.pop_back();
    c.state.marks = {{Uuid::random(), ToviInkMark::Tool::pen, ToviInkMark::Ink::red, {{0.9, 0.9}}, ""}, echoed};
    auto shown = c.drafting.shown(c.state);
    // Two marks, not three: the draft takes the place of its echo.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back(), *c.drafting.draft());
    c.drafting.discardDraft();
    EXPECT_EQ(c.drafting.shown(c.state), c.state.marks);
    // A width of 0 leaves nothing to normalise by, so the change is ignored.
    EXPECT_TRUE(c.drafting.mark(c.state, c.choice, {{1, 1}, {1, 1}, QSizeF(0, 500), false}, c.now).empty());
}

TEST(AnnotationTools, LabelsNameTheToolsAndNothingElse) {
    EXPECT_EQ(ToviAnnotationTools::named("螢光筆"), Tool::highlighter);
    EXPECT_EQ(ToviAnnotationTools::named("橡皮擦"), Tool::erase);
    // Lookup goes by the label shown to the user, not by the enumerator's name.
    EXPECT_EQ(ToviAnnotationTools::named("pen"), std::nullopt);
    EXPECT_EQ(ToviAnnotationTools::markTool(Tool::text), ToviInkMark::Tool::text);
    // The eraser leaves no mark, so it has no drawing counterpart.
    EXPECT_EQ(ToviAnnotationTools::markTool(Tool::erase), std::nullopt);
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

// The window's markup over the session services with a scripted port: the panel's gates, the
// packets that leave, and what a screenshot without a picture does.
struct MarkupFixture : ::testing::Test {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::vector<std::pair<StreamMessageKind, Bytes>> sent;
    // The port reads both flags at each call, so a test can flip them halfway.
    bool viewOnly = false;
    bool remoteInput = true;
    QImage picture;
    std::shared_ptr<SessionServices> services;
    std::unique_ptr<MarkupModel> markup;

    // The services come first because the model is built on them. The `changed` hook is set last:
    // it calls `markup`, which has to exist before the first packet arrives.
    void SetUp() override {
        SessionPort port;
        port.main = main;
        port.send = [this](StreamMessageKind kind, Bytes payload) { sent.emplace_back(kind, std::move(payload)); };
        port.connected = [] { return true; };
        port.viewOnly = [this] { return viewOnly; };
        port.hostAllowsRemoteInput = [this] { return remoteInput; };
        port.active = [] { return StreamSource::desktop(); };
        services = SessionServices::make(port, ServiceOptions{});
        markup = std::make_unique<MarkupModel>(port, services, [this] { return picture; });
        services->host->changed = [this] { markup->refresh(); };
    }
    // Plays the Mac: the packet enters the services as if it had been received.
    void hostSends(const ToviAnnotationPacket& packet) { services->annotations(packet); }
};

TEST_F(MarkupFixture, AnnotatingNeedsTheMacsSessionAndControlAndOnlyThenSends) {
    markup->startAnnotating();
    EXPECT_FALSE(markup->annotating()) << "no annotation session yet";
    const auto session = Uuid::random();
    // An empty snapshot is enough: it is the session id that makes annotating possible, not the
    // marks.
    hostSends({ToviAnnotationPacket::Snapshot{session, {}}});
    ASSERT_TRUE(markup->canAnnotate());
    viewOnly = true;
    EXPECT_FALSE(markup->canAnnotate());
    viewOnly = false;
    markup->drag({10, 10}, {10, 10}, {100, 100}, true);
    EXPECT_TRUE(sent.empty()) << "not annotating: the canvas takes nothing";

    markup->startAnnotating();
    ASSERT_TRUE(markup->drawing());
    markup->drag({10, 10}, {10, 10}, {100, 100}, false);
    markup->drag({50, 20}, {10, 10}, {100, 100}, true);
    // One packet for the touch-down and one for the lift, which goes however soon it follows.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, StreamMessageKind::toviAnnotations);
    EXPECT_FALSE(markup->hasMarks()) << "nothing changes here until the Mac answers";
    markup->clearMarks();
    EXPECT_EQ(sent.size(), 2u) << "no marks: nothing to clear";

    // A snapshot of another annotation session ends the mode.
    hostSends({ToviAnnotationPacket::Snapshot{Uuid::random(), {}}});
    EXPECT_FALSE(markup->annotating());
}

TEST_F(MarkupFixture, AScreenshotWithoutAPictureOpensNothingAndOnlyThePanelSaysSo) {
    // The argument says whether a failure may leave a notice: false stays silent, true explains.
    EXPECT_FALSE(markup->takeSnapshot(false));
    EXPECT_TRUE(markup->notice().isEmpty());
    EXPECT_FALSE(markup->takeSnapshot(true));
    EXPECT_EQ(markup->notice(), "還沒有可擷取的畫面");
    // The model asks for the picture at each capture, so setting it now is enough for the next
    // one.
    picture = QImage(32, 16, QImage::Format_RGB32);
    ASSERT_TRUE(markup->takeSnapshot(true));
    EXPECT_TRUE(markup->notice().isEmpty());
    ASSERT_TRUE(markup->snapshotEditor());
    EXPECT_EQ(markup->snapshotEditor()->imageSize(), QSizeF(32, 16));
    // Both captures show the same picture, so only the id can tell the editors apart.
    const auto first = markup->snapshotEditor()->id();
    ASSERT_TRUE(markup->takeSnapshot(false));
    EXPECT_NE(markup->snapshotEditor()->id(), first) << "a new capture replaces the one shown";
    markup->closeSnapshot();
    EXPECT_EQ(markup->snapshot(), nullptr);
}

} // namespace
} // namespace tovi
