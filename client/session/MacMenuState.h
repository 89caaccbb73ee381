#pragma once

// The mirrored menu bar of the Mac and the submenu fetches waiting for the host's answer.
// Pure value; the session's MenuFetcher drives it on the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovi/session/MacMenu.h"
#include "tovi/session/MacMenuItem.h"

namespace tovi {

struct MacMenuState {
    static constexpr std::string_view notConnected = "Not connected.";
    static constexpr std::string_view noAnswerSuffix = " didn’t answer. Open the menu again.";

    // What one waiting caller receives: the menu's items or a message.
    struct Content {
        std::vector<MacMenuItem> items{};
        std::int64_t more = 0;
        bool stale = false;
        std::optional<std::string> note{};
        std::optional<std::string> message{};
        bool operator==(const Content&) const = default;
        static Content saying(std::string_view text) { return Content{.message = std::string(text)}; }
    };
    struct Wait {
        std::string id;
        std::string title;
        std::int64_t version = 0;
        std::int64_t token = 0;
        std::vector<std::int64_t> keys;
        double sentAt = 0;
    };
    struct Done {
        std::int64_t key = 0;
        Content content;
    };
    struct Refusal {
        std::string title;
        std::string id;
        std::string note;
        bool byMac = true;
    };
    struct Received {
        std::vector<Done> done;
        bool topChanged = false;
        std::optional<Refusal> refusal;
    };

    std::optional<std::int64_t> version; // absent while not connected
    std::optional<std::string> app;
    std::vector<MacMenuItem> menus;
    bool stale = false;
    std::optional<std::string> note;
    std::vector<Wait> waiting;

    // A menu bar replaces the top level (and ends fetches of an older version); an answer ends
    // the fetch whose token it names.
    Received receive(const MacMenu& menu);
    // Ends every fetch older than `timeout` with "<mac> didn’t answer. Open the menu again.".
    std::vector<Done> expire(double now, double timeout, const std::string& mac);
    // Ends every fetch with "Not connected." and forgets the menu bar.
    std::vector<Done> reset();
    std::optional<double> oldestWait() const;
};

} // namespace tovi
