#pragma once

// The main thread's share of a live session: the measured link's record, the retry chain, the
// pointer presence and sprite sink, the idle clock and the listed Macs the re-dial takes its row
// from.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/FoundMac.h"
#include "input/PointerPresence.h"
#include "session/LinkStats.h"
#include "session/ReconnectChain.h"
#include "video/CursorImage.h"

namespace tovi {

struct LiveState {
    LinkHistory history;
    std::unique_ptr<ReconnectChain> chain;
    PointerPresence presence;
    std::function<void(std::optional<InputPoint>)> pointerSink;
    std::optional<double> lastInputAt;
    std::optional<CursorImage> cursor;
    std::function<void(const std::optional<CursorImage>&)> cursorSink;
    std::vector<FoundMac> macs;
    std::map<std::string, double> listedSince; // row id -> uptime it was first listed
    std::map<std::string, double> leftAt;       // row id -> uptime it stopped being listed
    std::map<std::string, double> savedLeftAt;  // saved Mac id -> uptime its last row stopped being listed
    std::optional<Scheduler::TimerId> reconnectCheck;
    std::optional<Scheduler::TimerId> localCursorResend;
    std::optional<Scheduler::TimerId> lingerRender; // the redraw that hides the trackpad pointer on time
};

} // namespace tovi
