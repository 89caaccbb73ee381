#pragma once

// The mirrored menu bar of the Mac: its top-level menus, the menu fetches waiting for the Mac's
// answer and the pressed items waiting for its verdict. A pure value without threads or timers;
// the session's MenuFetcher drives it on the main thread, sends and completes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tovi/session/MacMenu.h"
#include "tovi/session/MacMenuItem.h"
#include "tovi/session/PressMenuItem.h"

namespace tovi {

struct MacMenuState {
    static constexpr std::string_view notConnected = "Not connected.";
    static constexpr std::string_view noAnswerSuffix = " didn’t answer. Open the menu again.";
    static constexpr std::size_t maxChoices = 16;

    // One displayable row of a menu.
    struct Row {
        enum class Kind { item, submenu, note };
        enum class Mark { off, on, mixed };
        Kind kind = Kind::item;
        std::optional<std::string> id{};
        std::string title{};
        std::optional<std::string> key{}; // the key equivalent shown beside an item
        bool enabled = false;
        Mark mark = Mark::off;
        std::optional<std::int64_t> version{}; // the top-level version the row belongs to
        bool operator==(const Row&) const = default;

        // A disabled informational row.
        static Row note(std::string text) { return Row{.kind = Kind::note, .title = std::move(text)}; }
    };
    using Section = std::vector<Row>;

    // The answer to one fetch: the menu's sections, or a message when `message` is set.
    struct Content {
        std::vector<Section> sections{};
        std::int64_t more = 0; // items the Mac left out (already noted in the last section)
        std::optional<std::string> message{};
        bool operator==(const Content&) const = default;
        static Content saying(std::string_view text) { return Content{.message = std::string(text)}; }
    };
    struct Done {
        std::int64_t key = 0;
        Content content;
        bool operator==(const Done&) const = default;
    };
    struct Refusal {
        std::string title;
        std::string id;
        std::string note;
        bool byMac = true; // the Mac refused, rather than this device before sending
        bool operator==(const Refusal&) const = default;
    };
    // What pressing a row turns into: a request to send or a refusal.
    using Press = std::variant<PressMenuItem, Refusal>;

    // The top-level part; menus built from the state are rebuilt when it changes.
    struct Top {
        std::optional<std::int64_t> version;
        std::optional<std::string> app;
        std::vector<Row> menus;
        bool stale = false;
        std::optional<std::string> note;
        bool operator==(const Top&) const = default;
    };
    struct Wait {
        std::string id;
        std::string title;
        std::int64_t version = 0;
        std::int64_t token = 0;
        std::vector<std::int64_t> keys; // every caller waiting for this menu
        double sentAt = 0;
        bool operator==(const Wait&) const = default;
    };
    struct Choice {
        std::int64_t token = 0;
        std::string id;
        std::string title;
        bool operator==(const Choice&) const = default;
    };
    struct Received {
        std::vector<Done> done;
        bool topChanged = false;
        std::optional<Refusal> refusal;
    };

    // Invariant: no version, no menus. Every top-level row has a menu-bar id and the version.
    std::optional<std::int64_t> version;
    std::optional<std::string> app;
    std::vector<Row> menus;
    bool stale = false;
    std::optional<std::string> note;
    std::vector<Wait> waiting;   // oldest first; one per id, title and version
    std::vector<Choice> choices; // oldest first, at most 16

    bool operator==(const MacMenuState&) const = default;
    Top top() const { return Top{version, app, menus, stale, note}; }

    // A top-level message replaces the menus (ending fetches of other versions); an answer ends
    // the fetch whose token it names; a verdict ends the remembered press.
    Received receive(const MacMenu& message);
    // Nothing for rows that cannot be pressed; a refusal while stale; otherwise the request,
    // remembered for the Mac's verdict.
    std::optional<Press> press(const Row& row, std::int64_t token);
    // Ends every fetch that waited at least `timeout` with "<mac> didn’t answer. Open the menu again.".
    std::vector<Done> expire(double now, double timeout, const std::string& mac);
    // Ends every fetch with "Not connected." and empties the whole state.
    std::vector<Done> reset();
    // Ends every fetch with "The menus changed…" and forgets the presses; the menus stay.
    std::vector<Done> connectionReplaced();
    std::optional<double> oldestWait() const;
    std::vector<std::int64_t> waitingKeys() const;
    // The id under which a menu built earlier as (builtID, title) is known now.
    std::optional<std::string> barMenuID(const std::string& builtID, const std::string& title) const;

    static bool isTopID(std::string_view id);
    static std::vector<Row> topRows(const std::vector<MacMenuItem>& items, std::optional<std::int64_t> version);
    static std::vector<Section> sections(const std::vector<MacMenuItem>& items, bool stale,
                                         const std::optional<std::string>& note, std::int64_t more,
                                         std::optional<std::int64_t> version);
};

} // namespace tovi
