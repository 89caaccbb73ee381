/*
 * Decides when the tour's cards go up over the stream, keeps the run that is on screen, and hands
 * QML the text and geometry to draw it. Layout, picture and connection events set timestamps and
 * session marks; considerTour passes these to TourPolicy, which answers with a start, a later time
 * or a refusal. A run then moves through next, skip or carryTour, and each change emits changed,
 * which redraws the card and lets followCard pause or resume the session's input. For drawing,
 * frames finds the elements, cardWidth sizes the card, and geometry places it once its height is
 * known.
 */
#include "screens/tour/StreamScreenTour.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QTouchEvent>

#include "screens/stream/StreamScreenModel.h"
#include "session/StreamClient.h"

namespace tovi {
namespace {

constexpr double paneClosing = 0.18; // the settings panel's closing time

// The names the stream screen's views carry for each element a step points at.
const char* itemName(TourTarget target) {
    switch (target) {
    case TourTarget::stream: return "picture";
    case TourTarget::apps: return "appsButton";
    case TourTarget::strip: return "windowStrip";
    case TourTarget::textSize: return "textScale";
    case TourTarget::keyboard: return "keyboardButton";
    case TourTarget::settings: return "settingsButton";
    case TourTarget::keys: return "keyRow";
    case TourTarget::trackpad: return "trackpad";
    }
    return "";
}

// The item must not be null. Opacity is checked on each ancestor because an item's own value does
// not include its parents': a button at opacity 1 inside a panel at 0 is not showing.
bool showing(const QQuickItem* item) {
    for (auto* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0) return false;
    return item->width() > 0 && item->height() > 0;
}

// Depth-first search in which a hidden or zero-sized match does not end the search, so several
// views may use one name and the showing one is found. The whole subtree under skip is left out.
QQuickItem* findShown(QQuickItem* root, const QString& name, QQuickItem* skip) {
    if (!root || root == skip) return nullptr;
    if (root->objectName() == name && showing(root)) return root;
    for (auto* child : root->childItems())
        if (auto* found = findShown(child, name, skip)) return found;
    return nullptr;
}

QVariantMap rectMap(const QRectF& r) { return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }
// Reverse of rectMap. A missing key reads as 0, so an empty map gives an empty rectangle at the
// origin.
QRectF mapRect(const QVariant& value) {
    const auto m = value.toMap();
    return {m.value("x").toDouble(), m.value("y").toDouble(), m.value("width").toDouble(), m.value("height").toDouble()};
}

// Empty times are ignored: none, 4.0 and 7.5 give 7.5. The result is empty only when all the times
// are.
std::optional<double> latest(std::initializer_list<std::optional<double>> times) {
    std::optional<double> out;
    for (const auto& t : times)
        if (t && (!out || *t > *out)) out = t;
    return out;
}

} // namespace

// --- Touches.

void TouchWatch::watch(QObject* window) {
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    // Releases on the old window will no longer be seen, so its counts must not carry over. The
    // time of the last touch is kept.
    touches_ = mouse_ = 0;
    if (window) window->installEventFilter(this);
}

bool TouchWatch::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        const auto* touch = static_cast<QTouchEvent*>(event);
        int down = 0;
        // Only a finger or button going down or up moves lastTouchAt_. An update that merely
        // reports movement leaves the time alone, though down() still counts those fingers.
        bool edge = event->type() != QEvent::TouchUpdate;
        for (const auto& point : touch->points()) {
            // With two fingers down and one lifting, the update holds one released point and one
            // other, so the count becomes 1 and the time is refreshed.
            if (point.state() != QEventPoint::Released) ++down;
            if (point.state() == QEventPoint::Pressed || point.state() == QEventPoint::Released) edge = true;
        }
        // The end or cancellation of a touch sequence leaves no finger down, whatever state its
        // points carry.
        touches_ = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel ? 0 : down;
        if (edge) lastTouchAt_ = clock_();
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->source() != Qt::MouseEventNotSynthesized) break; // counted as touches
        // On a release, buttons() no longer includes the button let go, so this stays 1 while
        // another one is held.
        mouse_ = mouse->buttons() != Qt::NoButton ? 1 : 0;
        lastTouchAt_ = clock_();
        break;
    }
    default: break;
    }
    return false; // nothing is taken from the window
}

// --- The tour.

StreamScreenTour::StreamScreenTour(StreamScreenModel& screen, std::shared_ptr<Scheduler> main,
                                   std::shared_ptr<PreferenceStore> preferences, QObject* parent)
    : QObject(parent), screen_(screen), main_(std::move(main)), store_(std::move(preferences)),
      touches_([this] { return now(); }) {
    // The first layout does not move this time, so until a layout change it counts from
    // construction.
    layoutAt_ = now();
    voiceOver_ = QAccessible::isActive();
    QAccessible::installActivationObserver(this);
    const auto languages = QLocale::system().uiLanguages();
    chinese_ = !languages.isEmpty() && languages.first().startsWith("zh");
    // shown() depends on both the run and the pairing overlay, so followCard has to hear about
    // changes on either side.
    connect(this, &StreamScreenTour::changed, this, &StreamScreenTour::followCard);
    connect(&screen_, &StreamScreenModel::screenChanged, this, &StreamScreenTour::followCard);
}

StreamScreenTour::~StreamScreenTour() {
    // The observer list holds a raw pointer to this object, so it must be taken off before the
    // object goes. Clearing alive_ covers the timer set by takeTour, whose id is not kept and
    // which cancelWait therefore cannot stop.
    QAccessible::removeActivationObserver(this);
    *alive_ = false;
    cancelWait();
    run_.reset();
    // With the run gone this lifts a pause the tour still holds. It is called directly, without
    // emitting changed from a destructor, and it may read screen_, which must still be usable
    // here.
    followCard();
}

void StreamScreenTour::followCard() {
    // A tear-down releases the pause by itself: a card still up over the next session pauses it again.
    const bool pause = shown();
    // Without a card, only a pause set by this tour is lifted; one set elsewhere is left alone.
    if (!pause && !pausedInput_) return;
    pausedInput_ = pause;
    // There may be no client at the moment. The wish is already in pausedInput_, and a later call
    // applies it to whichever client is there then.
    auto* client = screen_.client_.data();
    if (client && client->inputPaused() != pause) client->setInputPaused(pause);
}

bool StreamScreenTour::shown() const { return run_ && !screen_.overlayShown(); }
QString StreamScreenTour::topic() const { return run_ ? QString::fromUtf8(name(run_->at).data()) : QString(); }
// Counts from zero, and falls back to 0 without a run or when the current topic is not among the
// steps.
int StreamScreenTour::index() const {
    if (!run_) return 0;
    const auto found = std::find(run_->steps.begin(), run_->steps.end(), run_->at);
    return found == run_->steps.end() ? 0 : int(found - run_->steps.begin());
}
bool StreamScreenTour::last() const { return run_ && !run_->steps.empty() && run_->steps.back() == run_->at; }
QString StreamScreenTour::layoutName() const {
    return QString::fromUtf8(name(layout_.value_or(TourLayout::landscape)).data());
}

void StreamScreenTour::setChinese(bool on) {
    if (on == chinese_) return;
    chinese_ = on;
    emit changed();
}

QVariantMap StreamScreenTour::copyMap() const {
    if (!run_) return {};
    TourCopyInput in;
    in.topic = run_->at;
    // Until a layout is reported, landscape stands in for it, here and in the geometry methods.
    in.layout = layout_.value_or(TourLayout::landscape);
    in.mac = screen_.macName();
    in.device = "Mac";
    in.voiceOver = voiceOver_;
    in.firstOfRun = !run_->steps.empty() && run_->steps.front() == run_->at;
    in.keysOnItsSide = false; // no hinge on this desktop
    in.thumbnails = true;     // the phone's larger-picture variant is never used here
    in.chinese = chinese_;
    const auto copy = TourPolicy::copy(in);
    QVariantList rows;
    for (const auto& row : copy.rows) {
        QVariantList spans;
        for (const auto& span : row.spans) spans.append(QVariantMap{{"text", span.text}, {"strong", span.strong}});
        rows.append(QVariantMap{{"symbol", row.symbol}, {"spans", spans}, {"spoken", row.spoken}});
    }
    // A missing subtitle becomes an invalid QVariant, which QML can tell from an empty string.
    return {{"title", copy.title},
            {"subtitle", copy.subtitle ? QVariant(*copy.subtitle) : QVariant()},
            {"rows", rows},
            {"hint", copy.hint},
            {"spokenTitle", TourPolicy::spokenTitle(copy, index(), count())}};
}

QVariantMap StreamScreenTour::frames(QQuickItem* root, QQuickItem* space) const {
    QVariantMap out;
    if (!run_ || !root || !space) return out;
    // The picture's frame places a card that points at nothing else.
    auto wanted = TourPolicy::targets(run_->at, layout_.value_or(TourLayout::landscape), true);
    // Added for placement only. stepFrames filters by the policy's targets again, so this extra
    // frame does not become something the step points at.
    if (std::find(wanted.begin(), wanted.end(), TourTarget::stream) == wanted.end()) wanted.push_back(TourTarget::stream);
    for (const auto target : wanted) {
        // Passing space as the subtree to skip keeps the search out of the tour's own layer when
        // that lies under root.
        auto* item = findShown(root, itemName(target), space);
        // An element that is not showing leaves no key, and stepFrames then passes over it.
        if (!item) continue;
        out.insert(QString::fromUtf8(name(target).data()),
                   rectMap(item->mapRectToItem(space, QRectF(0, 0, item->width(), item->height()))));
    }
    return out;
}

// Frames at (10, 0, 40, 40) and (60, 0, 200, 40) give a union of (10, 0, 250, 40). The union stays
// empty when no target was found, which differs from an empty rectangle.
std::vector<QRectF> StreamScreenTour::stepFrames(const QVariantMap& frames, std::optional<QRectF>& all) const {
    std::vector<QRectF> listed;
    all.reset();
    if (!run_) return listed;
    for (const auto target : TourPolicy::targets(run_->at, layout_.value_or(TourLayout::landscape), true)) {
        const auto key = QString::fromUtf8(name(target).data());
        if (!frames.contains(key)) continue;
        const auto r = mapRect(frames.value(key));
        listed.push_back(r);
        all = all ? all->united(r) : r;
    }
    return listed;
}

// Must pass the policy the same arguments as geometry does, or a card measured at this width would
// be placed with another.
double StreamScreenTour::cardWidth(const QVariantMap& frames, double width, double height) const {
    std::optional<QRectF> all;
    stepFrames(frames, all);
    return TourPolicy::cardWidth(layout_.value_or(TourLayout::landscape), QSizeF(width, height), false, FoldInfo{}, all);
}

QVariantMap StreamScreenTour::geometry(const QVariantMap& frames, double width, double height, double cardHeight) const {
    if (!run_) return {};
    const QSizeF screen(width, height);
    const auto layout = layout_.value_or(TourLayout::landscape);
    std::optional<QRectF> all;
    const auto listed = stepFrames(frames, all);
    const FoldInfo fold; // inferred: this desktop reports no hinge
    const double cardWidth = TourPolicy::cardWidth(layout, screen, false, fold, all);
    TourPlaceInput in;
    in.card = QSizeF(cardWidth, cardHeight);
    in.targets = all;
    in.isStream = run_->at == TourTopic::touch;
    in.screen = screen;
    in.layout = layout;
    // When the picture was not found, the whole screen takes its place.
    in.stream = frames.contains("stream") ? mapRect(frames.value("stream")) : QRectF(QPointF(0, 0), screen);
    in.fold = fold;
    const auto placed = TourPolicy::place(in);
    // A card lying over its targets gets no hole, since the hole would open beneath the card.
    const auto hole = placed.coversTargets ? std::nullopt : TourPolicy::cutout(listed, screen);
    // tailX is measured from the card's left edge: a tail at 300 on a card starting at 240 gives
    // 60.
    return {{"width", cardWidth},
            {"hole", hole ? QVariant(rectMap(*hole)) : QVariant()},
            {"card", rectMap(placed.frame)},
            {"tail", !placed.tail ? "" : placed.tail->edge == TourTail::Edge::up ? "up" : "down"},
            {"tailX", placed.tail ? placed.tail->x - placed.frame.x() : 0.0},
            {"covers", placed.coversTargets}};
}

void StreamScreenTour::watchWindow(QObject* window) { touches_.watch(window); }

bool StreamScreenTour::busy() const {
    const auto state = QGuiApplication::applicationState();
    // Hidden or suspended; a window without focus is still in front of the person.
    const bool away = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
    return screen_.drawerOpen() || screen_.settingsOpen() || screen_.windowMenu() || screen_.scaleOpen() ||
           screen_.keyboardShown() || screen_.overlayShown() || away;
}

// The connection time identifies a session. While disconnected the answer is false, even for the
// same time.
bool StreamScreenTour::sameSession(std::optional<double> connectedAt) const {
    return connected_ && connectedAt == connectedAt_;
}

void StreamScreenTour::cancelWait() {
    if (wait_) main_->cancel(*wait_);
    wait_.reset();
}

// Cancelling first keeps at most one re-check pending, however many events lead here. It can be
// called at any time: a current run or an unknown layout ends it early.
void StreamScreenTour::considerTour() {
    cancelWait();
    if (run_ || !layout_) return;
    const auto* client = screen_.client_.data();
    TourMoment m;
    m.now = now();
    m.pictureAt = pictureAt_;
    m.layoutAt = layoutAt_;
    m.decided = session_.decided;
    m.activityAt = latest({touches_.lastTouchAt(), client ? client->lastInputAt() : std::nullopt,
                           client ? client->lastActionAt() : std::nullopt});
    m.touchesDown = touches_.down();
    m.busy = busy();
    m.offered = session_.offered.count(*layout_) > 0;
    m.voiceOver = voiceOver_;
    const auto decision = TourPolicy::automatic(m, *layout_, store_.memory());
    using Kind = TourDecision::Kind;
    switch (decision.kind) {
    case Kind::start:
        if (!decision.topics.empty())
            startTour(TourRun{decision.topics, decision.topics.front(), {}, false}, std::nullopt);
        break;
    case Kind::later:
        if (decision.at) {
            const auto remembered = connectedAt_;
            std::weak_ptr<bool> alive = alive_;
            // The delay is at least 0.01 s, so a time already due still goes through the scheduler
            // instead of calling back into this method.
            wait_ = main_->after(Seconds(std::max(0.01, *decision.at - now())), [this, alive, remembered] {
                if (auto live = alive.lock(); !live || !*live) return;
                // This timer has fired, so its id is dropped before considerTour can try to cancel
                // it.
                wait_.reset();
                if (sameSession(remembered)) considerTour();
            });
        }
        break;
    case Kind::nothing:
    case Kind::userActive:
    case Kind::userBusy:
        // A refusal counts only once a picture has shown; the layout is then marked as offered for
        // this session. Before that, the question stays open for pictureShown.
        if (pictureAt_ && !session_.offered.count(*layout_)) {
            session_.offered.insert(*layout_);
            session_.decided = true;
        }
        break;
    }
}

void StreamScreenTour::startTour(std::optional<TourRun> run, std::optional<bool> keyboardAfter) {
    if (!run) return;
    cancelWait();
    if (layout_) session_.offered.insert(*layout_);
    session_.decided = true;
    session_.running = true;
    // Read before the panels are put away, so it tells how the person had the keyboard. takeTour
    // passes its own value, because opening the settings came first.
    const bool keyboard = keyboardAfter.value_or(screen_.keyboardShown());
    screen_.putAwayForOverlay();
    keyboardAfter_ = keyboard;
    // Set before changed is emitted, because followCard reads it to pause the input.
    run_ = std::move(run);
    emit changed();
    screen_.screenStateChanged();
}

void StreamScreenTour::endTour() {
    const bool wasShown = run_.has_value();
    // Cleared before any signal or keyboard request, so that listeners already see the tour as
    // over.
    run_.reset();
    session_.running = false;
    // Under the pairing overlay the keyboard is not brought back, and the wish to do so is
    // dropped.
    if (keyboardAfter_ && !screen_.overlayShown()) {
        keyboardAfter_ = false;
        screen_.screenStateChanged(); // the tour lets the keyboard go first
        screen_.askKeyboard(true);
    }
    keyboardAfter_ = false;
    if (wasShown) {
        emit changed();
        screen_.screenStateChanged();
    }
}

void StreamScreenTour::next() {
    if (!run_) return;
    auto memory = store_.memory();
    // Each card is saved as seen when it is left, so a run broken off later still remembers the
    // cards already read.
    memory.seen.insert(run_->at);
    store_.save(memory);
    if (auto moved = TourPolicy::next(*run_)) {
        run_ = std::move(moved);
        emit changed();
    } else {
        endTour();
    }
}

void StreamScreenTour::skip() {
    if (!run_) return;
    auto memory = store_.memory();
    // Skipping an automatic run gives false || true, which is saved. Skipping a replay gives false
    // || false, so it neither sets the mark nor clears one set earlier.
    const bool skipped = memory.skipped || !run_->replay;
    if (skipped != memory.skipped) {
        memory.skipped = skipped;
        store_.save(memory);
    }
    endTour();
}

void StreamScreenTour::carryTour() {
    if (!run_ || !layout_) return;
    auto carried = TourPolicy::carry(*run_, *layout_, voiceOver_, store_.memory());
    // No run fits the new layout or screen reader state, so this one ends.
    if (!carried) return endTour();
    session_.offered.insert(*layout_);
    if (!(*carried == *run_)) run_ = std::move(carried);
    emit changed();
}

void StreamScreenTour::takeTour() {
    // Read before setSettings, which might change it.
    const bool keyboard = screen_.keyboardBeforeSettings_;
    if (screen_.settingsOpen()) screen_.setSettings(false, false);
    const auto remembered = connectedAt_;
    std::weak_ptr<bool> alive = alive_;
    // The layout and steps are looked up when the timer fires, so a layout change during the
    // closing is taken into account. A new session in that time drops the replay.
    main_->after(Seconds(paneClosing), [this, alive, remembered, keyboard] {
        if (auto live = alive.lock(); !live || !*live) return;
        if (!sameSession(remembered)) return;
        const auto steps = TourPolicy::steps(layout_.value_or(TourLayout::landscape), voiceOver_);
        if (steps.empty()) return;
        startTour(TourRun{steps, steps.front(), {}, true}, keyboard);
    });
}

void StreamScreenTour::layoutChanged(TourLayout layout) {
    if (!layout_) {
        layout_ = layout;
    } else {
        if (layout == *layout_) return;
        layout_ = layout;
        layoutAt_ = now();
        // A current run is carried over before considerTour is asked, which then finds it and
        // starts nothing.
        carryTour();
        emit changed();
    }
    considerTour();
}

void StreamScreenTour::pictureShown() {
    if (pictureAt_) return;
    pictureAt_ = now();
    considerTour();
}

void StreamScreenTour::connectionChanged(bool connected, std::optional<double> connectedAt, bool reconnect) {
    // A different connection time means a new session. Connected at 10, dropped, then re-dialled
    // at 25 with reconnect set keeps the marks if a decision had been made and no run was up.
    if (connected && connectedAt != connectedAt_) {
        // A re-dial after a drop keeps what was decided, unless a run was on screen.
        const bool keep = connected_ == false && connectedAt_ && reconnect && session_.decided && !session_.running;
        if (!keep) session_ = TourSession{};
        session_.running = false;
    }
    connected_ = connected;
    // A disconnect keeps the old time, so that the next connection can be compared with it.
    if (connected) connectedAt_ = connectedAt;
}

// The session's tour state outlives the screen; the run on it does not.
void StreamScreenTour::screenGone() {
    // Does not go through endTour, which could ask for the keyboard on a screen that is leaving.
    cancelWait();
    keyboardAfter_ = false;
    session_.running = false;
    if (!run_) return;
    run_.reset();
    emit changed();
}

void StreamScreenTour::voiceOverChanged(bool on) {
    if (on == voiceOver_) return;
    voiceOver_ = on;
    carryTour();
    // carryTour returns without a signal when there is no run, so the change is announced here as
    // well.
    emit changed();
}

} // namespace tovi
