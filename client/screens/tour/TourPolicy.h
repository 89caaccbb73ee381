#pragma once

// The rule book of the onboarding tour on the stream screen: which steps a layout has, which the
// person still owes, when the tour may start by itself, how a running tour moves on or follows a
// change of layout, what each step points at, where its card goes and where the dim's hole is
// cut. Pure functions over small values; the stream screen owns the state and the times
// (seconds of the main scheduler's clock).

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "screens/stream/DuoPosture.h"
#include "screens/stream/StreamLayout.h"

namespace tovi {

// Ordered as declared: touch < bar < settings < laptop.
enum class TourTopic { touch, bar, settings, laptop };
enum class TourTarget { stream, apps, strip, textSize, keyboard, settings, keys, trackpad };

inline constexpr TourTopic allTopics[] = {TourTopic::touch, TourTopic::bar, TourTopic::settings, TourTopic::laptop};
inline constexpr TourTarget allTargets[] = {TourTarget::stream,   TourTarget::apps,     TourTarget::strip,
                                            TourTarget::textSize, TourTarget::keyboard, TourTarget::settings,
                                            TourTarget::keys,     TourTarget::trackpad};

std::string_view name(TourTopic topic);
std::optional<TourTopic> topicNamed(std::string_view name);
std::string_view name(TourTarget target);
std::string_view name(TourLayout layout);

// What survives launches.
struct TourMemory {
    std::set<TourTopic> seen;
    bool skipped = false;
    TourMemory() = default;
    // Names that are no topic are ignored.
    TourMemory(const std::vector<std::string>& names, bool skipped);
    // The seen topics' names in topic order, for storage.
    std::vector<std::string> names() const;
    bool operator==(const TourMemory&) const = default;
};

// One connection's tour state.
struct TourSession {
    bool decided = false;
    std::set<TourLayout> offered;
    bool running = false;
    bool operator==(const TourSession&) const = default;
};

// A tour on screen.
struct TourRun {
    std::vector<TourTopic> steps;
    TourTopic at = TourTopic::touch;
    std::set<TourTopic> passed;
    bool replay = false;
    bool operator==(const TourRun&) const = default;
};

// Everything the automatic decision looks at.
struct TourMoment {
    double now = 0;
    std::optional<double> pictureAt;
    double layoutAt = 0;
    bool decided = false;
    std::optional<double> activityAt;
    int touchesDown = 0;
    bool busy = false;
    bool offered = false;
    bool voiceOver = false;
    bool enabled = true;
};

struct TourDecision {
    enum class Kind { start, later, nothing, userActive, userBusy };
    Kind kind = Kind::nothing;
    std::vector<TourTopic> topics;   // start
    std::optional<double> at;        // later: when to look again; none: wait for the picture
    bool operator==(const TourDecision&) const = default;
};

struct TourTail {
    enum class Edge { up, down };
    Edge edge = Edge::up;
    double x = 0;
    bool operator==(const TourTail&) const = default;
};

struct TourPlacement {
    QRectF frame;
    std::optional<TourTail> tail;
    bool coversTargets = false;
    bool operator==(const TourPlacement&) const = default;
};

struct TourPlaceInput {
    QSizeF card;                  // width, measured height
    std::optional<QRectF> targets; // union of the step's target frames
    bool isStream = false;
    QSizeF screen;
    TourLayout layout = TourLayout::landscape;
    QRectF stream;
    std::optional<QRectF> room;
    double bottomInset = 0;
    FoldInfo fold;
};

// A card's words.
struct TourSpan {
    QString text;
    bool strong = false;
    bool operator==(const TourSpan&) const = default;
};
struct TourRow {
    QString symbol;
    std::vector<TourSpan> spans;
    QString spoken;
    bool operator==(const TourRow&) const = default;
};
struct TourCopy {
    QString title;
    std::optional<QString> subtitle;
    std::vector<TourRow> rows;
    QString hint;
    bool operator==(const TourCopy&) const = default;
};

struct TourCopyInput {
    TourTopic topic = TourTopic::touch;
    TourLayout layout = TourLayout::landscape;
    QString mac;
    // The word for this device: "iPad" and "iPhone" are held in the hand; anything else (this
    // desktop passes "Mac") is a window, whose tall shape brings the keys and trackpad.
    QString device = "Mac";
    bool voiceOver = false;
    bool firstOfRun = false;
    bool keysOnItsSide = false;
    bool thumbnails = true;
    bool chinese = false;
};

namespace TourPolicy {

std::vector<TourTopic> steps(TourLayout layout, bool voiceOver);
std::vector<TourTopic> owed(TourLayout layout, bool voiceOver, const TourMemory& memory);
std::optional<TourRun> next(TourRun run);
std::optional<TourRun> carry(const TourRun& run, TourLayout to, bool voiceOver, const TourMemory& memory);
TourDecision automatic(const TourMoment& moment, TourLayout layout, const TourMemory& memory);
std::vector<TourTarget> targets(TourTopic topic, TourLayout layout, bool thumbnails);
std::optional<QRectF> cutout(const std::vector<QRectF>& frames, QSizeF screen);
std::optional<double> crease(QSizeF screen, const FoldInfo& fold);
TourPlacement place(const TourPlaceInput& in);
QString spokenTitle(const TourCopy& copy, int index, int count);
TourCopy copy(const TourCopyInput& in);

// The card's width for a layout, a screen, the text size and the fold.
double cardWidth(TourLayout layout, QSizeF screen, bool accessibilitySize, const FoldInfo& fold,
                 std::optional<QRectF> targets);

} // namespace TourPolicy
} // namespace tovi
