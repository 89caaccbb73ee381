#pragma once

// The stream screen's side of the onboarding tour: it asks the policy when the layout changes,
// when the first picture shows and when a re-check it set comes due; starts, advances, skips and
// ends runs; carries a run to a new layout; replays it for the settings panel; and keeps the
// memory in the program's settings. While a run shows, the screen's panels are put away, the
// tour holds the keyboard, and the link line and the clipboard chip step aside. One per stream
// screen model, main thread only; its one wait runs on the model's scheduler and is cancelled
// when the screen leaves or the model goes.

#include <QAccessible>
#include <QObject>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "screens/tour/TourPolicy.h"
#include "screens/tour/TourStore.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class StreamScreenModel;

// Fingers (and mouse buttons) down on a window and when the last one went down or up, seen by an
// event filter that takes nothing away from the window's own items.
class TouchWatch : public QObject {
public:
    explicit TouchWatch(std::function<double()> clock) : clock_(std::move(clock)) {}
    void watch(QObject* window);
    int down() const { return touches_ + mouse_; }
    std::optional<double> lastTouchAt() const { return lastTouchAt_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<double()> clock_;
    QPointer<QObject> window_;
    int touches_ = 0, mouse_ = 0;
    std::optional<double> lastTouchAt_;
};

class StreamScreenTour : public QObject, private QAccessible::ActivationObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the stream screen model's")
    // A run is on screen and no pairing overlay covers it.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString topic READ topic NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool last READ last NOTIFY changed)
    Q_PROPERTY(QString layout READ layoutName NOTIFY changed)
    // {title, subtitle, rows: [{symbol, spans: [{text, strong}], spoken}], hint, spokenTitle}
    Q_PROPERTY(QVariantMap copy READ copyMap NOTIFY changed)
    // The cards' language: the first of the preferred languages begins with "zh".
    Q_PROPERTY(bool chinese READ chinese WRITE setChinese NOTIFY changed)

public:
    StreamScreenTour(StreamScreenModel& screen, std::shared_ptr<Scheduler> main,
                     std::shared_ptr<PreferenceStore> preferences, QObject* parent = nullptr);
    ~StreamScreenTour() override;

    bool shown() const;
    bool running() const { return run_.has_value(); }
    QString topic() const;
    int index() const;
    int count() const { return run_ ? int(run_->steps.size()) : 0; }
    bool last() const;
    QString layoutName() const;
    QVariantMap copyMap() const;
    bool chinese() const { return chinese_; }
    void setChinese(bool on);

    // The card's buttons, and the settings panel's replay.
    Q_INVOKABLE void next();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void takeTour();
    // The frames (in `space`) of the current step's elements found under `root` by their names.
    Q_INVOKABLE QVariantMap frames(QQuickItem* root, QQuickItem* space) const;
    // The card's width, the dim's hole (or an empty map) and the card's place for its height:
    // {width, hole: {x, y, width, height} or null, card: {x, y, width, height}, tail: "up"/"down"/"",
    // tailX, covers}.
    Q_INVOKABLE double cardWidth(const QVariantMap& frames, double width, double height) const;
    Q_INVOKABLE QVariantMap geometry(const QVariantMap& frames, double width, double height, double cardHeight) const;
    // The window the screen is in: its touches are watched.
    Q_INVOKABLE void watchWindow(QObject* window);

    // From the model.
    void layoutChanged(TourLayout layout);
    void pictureShown();
    void connectionChanged(bool connected, std::optional<double> connectedAt, bool reconnect);
    void screenGone();
    // A screen reader came or went (Qt's accessibility turned on or off).
    void voiceOverChanged(bool on);

    const std::optional<TourRun>& run() const { return run_; }
    const TourSession& session() const { return session_; }
    const TourMemory& memory() const { return store_.memory(); }
    std::optional<double> pictureAt() const { return pictureAt_; }
    void considerTour();
    void startTour(std::optional<TourRun> run, std::optional<bool> keyboardAfter);
    void endTour();

signals:
    void changed();

private:
    void accessibilityActiveChanged(bool active) override { voiceOverChanged(active); }
    double now() const { return main_->now().count(); }
    bool busy() const;
    // The session's input waits while a card shows (and only then).
    void followCard();
    void cancelWait();
    void carryTour();
    bool sameSession(std::optional<double> connectedAt) const;
    // The current step's frames among those given, in the policy's order, and their union.
    std::vector<QRectF> stepFrames(const QVariantMap& frames, std::optional<QRectF>& all) const;

    StreamScreenModel& screen_;
    std::shared_ptr<Scheduler> main_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TourStore store_;
    TouchWatch touches_;
    std::optional<TourRun> run_;
    std::optional<TourLayout> layout_;
    double layoutAt_ = 0;
    std::optional<double> pictureAt_;
    std::optional<Scheduler::TimerId> wait_;
    TourSession session_;
    bool connected_ = false;
    std::optional<double> connectedAt_;
    bool keyboardAfter_ = false;
    bool pausedInput_ = false; // this tour paused the session's input
    bool voiceOver_ = false;
    bool chinese_ = false;
};

} // namespace tovi
