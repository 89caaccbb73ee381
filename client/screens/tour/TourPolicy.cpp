/*
 * Works out the tour's steps, timing and card geometry from the values passed in. The flow starts
 * at steps: owed drops what memory has seen, automatic turns the rest into a decision, and next
 * and carry then move a TourRun along. For the current topic, targets names what to point at; the
 * frames found for those names feed cutout and place. The fold enters through crease when it lies
 * across the screen and through verticalFold when it stands upright, and both place and cardWidth
 * keep to one side of it where they can.
 */
#include "screens/tour/TourPolicy.h"

#include <algorithm>
#include <cmath>

namespace tovi {
namespace {

// Indexed by the enum's value, so the order must follow TourTopic. These texts are also what
// TourMemory::names gives for storage: after a rename, topicNamed no longer recognises the old
// text and that topic counts as unseen.
constexpr std::string_view topicNames[] = {"touch", "bar", "settings", "laptop"};
// Same rule as above: one entry per TourTarget, in declaration order.
constexpr std::string_view targetNames[] = {"stream", "apps", "strip", "textSize", "keyboard", "settings", "keys",
                                            "trackpad"};

bool contains(const std::vector<TourTopic>& list, TourTopic topic) {
    return std::find(list.begin(), list.end(), topic) != list.end();
}

std::optional<QRectF> rectOf(const std::optional<PhoneRect>& r) {
    if (!r) return std::nullopt;
    return QRectF(r->x, r->y, r->width, r->height);
}

// A vertical fold (a known rectangle taller than wide).
std::optional<QRectF> verticalFold(const FoldInfo& fold) {
    // A square fails this test and meets the one in crease, so no rectangle passes both.
    const auto r = rectOf(fold.knownFold());
    if (r && r->height() > r->width()) return r;
    return std::nullopt;
}

bool usable(const QRectF& r) { return !r.isNull() && !r.isEmpty(); }

// The down tail's condition: targets just below the card (and on its side of a fold).
bool tailDown(const QRectF& card, const QRectF& targets, std::optional<double> crease) {
    const double gap = targets.top() - card.bottom();
    // The gap may be 0 to 48 inclusive: with the card's bottom at 500, targets at 548 keep the
    // tail and targets at 549 lose it. An overlap also gives no tail.
    if (!(targets.top() >= card.bottom() && gap <= 48)) return false;
    if (crease && *crease <= card.bottom() && !(targets.top() < *crease)) return false;
    return true;
}

} // namespace

std::string_view name(TourTopic topic) { return topicNames[static_cast<int>(topic)]; }
std::string_view name(TourTarget target) { return targetNames[static_cast<int>(target)]; }
std::string_view name(TourLayout layout) {
    switch (layout) {
    case TourLayout::landscape: return "landscape";
    case TourLayout::portrait: return "portrait";
    case TourLayout::phone: return "phone";
    }
    return {};
}

std::optional<TourTopic> topicNamed(std::string_view text) {
    for (const auto topic : allTopics)
        if (name(topic) == text) return topic;
    return std::nullopt;
}

// Repeated names collapse in the set, and matching is exact, so case and stray spaces matter.
TourMemory::TourMemory(const std::vector<std::string>& names, bool skipped) : skipped(skipped) {
    for (const auto& text : names)
        if (const auto topic = topicNamed(text)) seen.insert(*topic);
}

std::vector<std::string> TourMemory::names() const {
    std::vector<std::string> out;
    for (const auto topic : allTopics)
        if (seen.count(topic)) out.emplace_back(name(topic));
    return out;
}

namespace TourPolicy {

std::vector<TourTopic> steps(TourLayout layout, bool voiceOver) {
    std::vector<TourTopic> out{TourTopic::touch, TourTopic::bar, TourTopic::settings};
    // Only the portrait and phone layouts have the laptop step.
    if (layout != TourLayout::landscape) out.push_back(TourTopic::laptop);
    // Removes touch, which must therefore stay first in the list above.
    if (voiceOver) out.erase(out.begin());
    return out;
}

std::vector<TourTopic> owed(TourLayout layout, bool voiceOver, const TourMemory& memory) {
    // Skipping silences every topic here, seen or not. carry does not look at it, so a tour
    // already running can still follow a change of layout.
    if (memory.skipped) return {};
    std::vector<TourTopic> out;
    for (const auto topic : steps(layout, voiceOver))
        if (!memory.seen.count(topic)) out.push_back(topic);
    return out;
}

// Works on its own copy: the caller's run stays as it was, and after the last step the updated
// passed set is dropped with the copy. With steps touch and bar, a run at touch comes back at bar
// with touch passed.
std::optional<TourRun> next(TourRun run) {
    run.passed.insert(run.at);
    const auto found = std::find(run.steps.begin(), run.steps.end(), run.at);
    // Also ends the run when its current topic is not among its steps, which keeps found + 1 from
    // going past the end.
    if (found == run.steps.end() || found + 1 == run.steps.end()) return std::nullopt;
    run.at = *(found + 1);
    return run;
}

std::optional<TourRun> carry(const TourRun& run, TourLayout to, bool voiceOver, const TourMemory& memory) {
    std::vector<TourTopic> kept;
    // Topics passed in this run stay in the list even if memory has them as seen by now, so the
    // step count does not shrink behind the person. A replay ignores memory altogether.
    for (const auto topic : steps(to, voiceOver))
        if (run.replay || !memory.seen.count(topic) || run.passed.count(topic)) kept.push_back(topic);
    if (kept.empty()) return std::nullopt;
    TourRun out = run;
    out.steps = kept;
    if (contains(kept, run.at)) return out;
    // The current step is gone, so the run goes to the first later topic not yet passed, never
    // backwards. At touch with VoiceOver turned on it moves to bar; at laptop, a change to
    // landscape finds nothing later and ends the run.
    for (const auto topic : kept) {
        if (topic > run.at && !run.passed.count(topic)) {
            out.at = topic;
            return out;
        }
    }
    return std::nullopt;
}

// The order of the checks matters: reasons to do nothing come first, then waiting, and touches or
// a busy screen count only once the wait is over.
TourDecision automatic(const TourMoment& m, TourLayout layout, const TourMemory& memory) {
    using Kind = TourDecision::Kind;
    if (!m.enabled || m.offered) return {Kind::nothing, {}, {}};
    if (!m.pictureAt) return {Kind::later, {}, {}};
    auto due = owed(layout, m.voiceOver, memory);
    // Once the connection's decision is made, only a laptop step still owed can start a tour, as
    // when the layout turns from landscape to portrait.
    if (m.decided) {
        const bool laptop = layout != TourLayout::landscape && contains(due, TourTopic::laptop);
        due = laptop ? std::vector{TourTopic::laptop} : std::vector<TourTopic>{};
    }
    if (due.empty()) return {Kind::nothing, {}, {}};
    // The quiet second starts at the later of picture and layout. With the picture at 10 and the
    // layout at 12, activity at 11.5 is ignored, activity at 12 gives userActive, and a call at
    // 12.4 is told to look again at 13.
    const double t = std::max(*m.pictureAt, m.layoutAt);
    if (m.activityAt && *m.activityAt >= t) return {Kind::userActive, {}, {}};
    if (m.now < t + 1.0) return {Kind::later, {}, t + 1.0};
    if (m.touchesDown > 0 || m.busy) return {Kind::userBusy, {}, {}};
    return {Kind::start, due, {}};
}

std::vector<TourTarget> targets(TourTopic topic, TourLayout layout, bool thumbnails) {
    using T = TourTarget;
    switch (topic) {
    case TourTopic::touch: return {T::stream};
    case TourTopic::bar:
        if (layout == TourLayout::landscape) return {T::strip, T::textSize, T::keyboard};
        if (layout == TourLayout::portrait) return {T::strip, T::textSize};
        // Without thumbnails the phone's bar step points at apps instead of strip.
        return thumbnails ? std::vector{T::strip, T::textSize, T::keyboard} : std::vector{T::apps, T::textSize, T::keyboard};
    case TourTopic::settings: return {T::settings};
    case TourTopic::laptop: return {T::keys, T::trackpad};
    }
    return {};
}

std::optional<QRectF> cutout(const std::vector<QRectF>& frames, QSizeF screen) {
    std::optional<QRectF> all;
    for (const auto& frame : frames) {
        // An unusable frame is left out so that it cannot stretch the union.
        if (!usable(frame)) continue;
        all = all ? all->united(frame) : frame;
    }
    if (!all) return std::nullopt;
    // Clipping comes after the 4 point margin: a 40 by 40 frame in the top left corner gives a
    // hole of 44 by 44 from the origin. A frame wholly off screen leaves nothing, hence the second
    // check.
    const auto hole = all->adjusted(-4, -4, 4, 4).intersected(QRectF(QPointF(0, 0), screen));
    if (!usable(hole)) return std::nullopt;
    return hole;
}

std::optional<double> crease(QSizeF screen, const FoldInfo& fold) {
    if (fold.inferred()) {
        const double w = screen.width(), h = screen.height();
        // An inferred fold has no rectangle to read, so only tall screens in this size range get a
        // crease, at half height: 700 by 1001 gives 501.
        if (w >= 600 && w < 740 && h > w && h < 1100) return std::round(h * 0.5);
        return std::nullopt;
    }
    const auto r = rectOf(fold.knownFold());
    // The crease is the fold's upper edge, so a card ending above it stays clear of the whole
    // fold.
    if (r && r->width() >= r->height()) return r->top();
    return std::nullopt;
}

// Picks x first, then y and height, and the tail last, because the tail depends on the final
// frame. The height may come out smaller than the card's measured one when space is short.
TourPlacement place(const TourPlaceInput& in) {
    const double W = in.screen.width(), H = in.screen.height();
    const double cw = in.card.width();
    const double h = std::max(0.0, in.card.height());
    const bool upright = in.layout != TourLayout::landscape;
    // A negative inset counts as none. A height of 800 with an inset of 34 gives 750; the floor of
    // 16 keeps later heights from going negative on tiny screens.
    const double bottomLimit = std::max(16.0, in.bottomInset < 0 ? H - 16 : H - 16 - in.bottomInset);
    const auto creaseY = crease(in.screen, in.fold);
    const QRectF area = in.room ? *in.room : in.stream;
    double roomBottom = area.bottom() - 12;
    if (creaseY) roomBottom = std::min(roomBottom, *creaseY - 16);
    roomBottom = std::max(16.0, std::min(roomBottom, bottomLimit));
    // The stream step counts as having no targets, so its card gets no tail and never reports
    // covering them.
    const bool hasTargets = !in.isStream && in.targets && usable(*in.targets);
    const QRectF targets = hasTargets ? *in.targets : QRectF();

    // Horizontal position.
    const double centre = hasTargets ? targets.center().x() : in.stream.center().x();
    // std::clamp needs its lower bound not above the upper one, so a card too wide for both
    // margins is centred instead. With W 400 and a 360 wide card, x stays within 16 to 24.
    double x = W - 16 - cw >= 16 ? std::clamp(centre - cw / 2, 16.0, W - 16 - cw) : (W - cw) / 2;
    if (const auto fold = verticalFold(in.fold); fold && fold->right() > x && fold->left() < x + cw) {
        const double leftRoom = fold->left() - 16, rightRoom = W - 16 - fold->right();
        const double leftX = fold->left() - cw, rightX = fold->right();
        // Prefers the side where most of the card already lies, then the other one. If neither has
        // room for the full width, x stays put and the card crosses the fold.
        const bool preferLeft = fold->center().x() >= x + cw / 2;
        const double preferred = preferLeft ? leftRoom : rightRoom, other = preferLeft ? rightRoom : leftRoom;
        if (preferred >= cw) x = preferLeft ? leftX : rightX;
        else if (other >= cw) x = preferLeft ? rightX : leftX;
    }

    TourPlacement out;
    double y = 16, height = h;
    enum class Tail { none, up, down } tail = Tail::none;
    const QRectF grown = targets.adjusted(-4, -4, 4, 4);
    auto covers = [&](double top, double high) { return QRectF(x, top, cw, high).intersects(grown); };

    if (!hasTargets) {
        const double limit = upright ? roomBottom : bottomLimit;
        if (limit - h >= 16) {
            // Centred on the stream, then moved up if its bottom would pass the limit.
            y = std::min(limit - h, std::max(16.0, in.stream.center().y() - h / 2));
        } else {
            y = 16;
            // Too tall for the room: without a crease the card may run on to the bottom limit,
            // with one it must end above the crease.
            height = std::min(h, creaseY ? limit - 16 : bottomLimit - 16);
        }
    } else {
        const double belowTop = targets.bottom() + 12, spaceBelow = bottomLimit - belowTop;
        auto under = [&] {
            y = belowTop;
            height = std::min(spaceBelow, h);
            tail = Tail::up;
        };
        if (!upright) {
            // A card that does not fit may still go below the targets, shortened, if at least 200
            // is left there.
            if (spaceBelow >= h || spaceBelow >= 200) {
                under();
            } else {
                y = std::max(16.0, bottomLimit - h);
                height = std::min(bottomLimit - y, h);
                out.coversTargets = covers(y, height);
            }
        } else if (roomBottom - h >= 16) {
            // Sits at the bottom of the room. The tail is only a wish here; the check after the
            // frame is built drops it when the targets are not close below.
            y = roomBottom - h;
            tail = Tail::down;
        } else {
            // The lowest bottom edge the card may have above the targets, or above the crease if
            // there is one.
            const double upper = creaseY ? roomBottom : std::min(bottomLimit, std::max(16.0, targets.top() - 12));
            // A phone goes below when the space above is too short and the space below holds the
            // card, or is both larger and at least 200. With targets from 180 to 230 and a card of
            // 240, above offers 152, so the card starts at 242 if 240 is free there.
            if (in.layout == TourLayout::phone && upper - 16 < h &&
                (spaceBelow >= h || (spaceBelow > upper - 16 && spaceBelow >= 200))) {
                under();
            } else if (creaseY || h <= upper - 16 || upper - 16 >= 200) {
                height = std::min(upper - 16, h);
                // Portrait pins the card to the top; a phone keeps it next to its targets.
                y = in.layout == TourLayout::portrait ? 16 : std::max(16.0, upper - h);
                tail = Tail::down;
            } else {
                y = 16;
                height = std::min(bottomLimit - 16, h);
                out.coversTargets = covers(y, height);
            }
        }
    }
    out.frame = QRectF(x, y, cw, height);
    if (tail == Tail::down && !tailDown(out.frame, targets, creaseY)) tail = Tail::none;
    if (tail != Tail::none) {
        // Keeps the tip 28 from either side; a card narrower than 56 would make those bounds
        // cross. On a card from 16 to 376, a target centred at 390 gets its tip at 348.
        const double tipX = cw < 56 ? out.frame.center().x()
                                    : std::clamp(targets.center().x(), out.frame.left() + 28, out.frame.right() - 28);
        out.tail = TourTail{tail == Tail::up ? TourTail::Edge::up : TourTail::Edge::down, tipX};
    }
    return out;
}

// index counts from zero: index 1 of 3 is spoken as step 2 of 3. A single step gets the bare
// title.
QString spokenTitle(const TourCopy& copy, int index, int count) {
    if (count < 2) return copy.title;
    return copy.title + ", step " + QString::number(index + 1) + " of " + QString::number(count);
}

double cardWidth(TourLayout layout, QSizeF screen, bool accessibilitySize, const FoldInfo& fold,
                 std::optional<QRectF> targets) {
    double base = accessibilitySize ? 560 : 360;
    if (layout == TourLayout::landscape && !accessibilitySize && screen.height() < 520) base = 480;
    if (const auto r = verticalFold(fold)) {
        const double leftRoom = std::max(0.0, r->left() - 16), rightRoom = std::max(0.0, screen.width() - 16 - r->right());
        bool left;
        // The side with the targets wins, even if narrower. Without targets the roomier side is
        // used, and a tie goes right.
        if (targets && !targets->isNull()) left = targets->center().x() <= r->center().x();
        else left = leftRoom > rightRoom;
        // On an 800 wide screen with a fold from 390 to 410, each side has 374: a base of 360
        // stays, 560 becomes 374.
        return std::max(0.0, std::min({base, left ? leftRoom : rightRoom, screen.width() - 32}));
    }
    return std::min(base, std::max(0.0, screen.width() - 32));
}

} // namespace TourPolicy
} // namespace tovi
