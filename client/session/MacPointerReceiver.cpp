#include "session/MacPointerReceiver.h"

#include <cmath>

#include "session/SessionCore.h"
#include "session/StreamClient.h"

namespace tovi {

std::shared_ptr<MacPointerReceiver> MacPointerReceiver::forSession(const std::shared_ptr<SessionCore>& core) {
    std::weak_ptr<SessionCore> weak = core;
    return std::make_shared<MacPointerReceiver>(weak, [weak] {
        SessionCore::onMain(weak, [](StreamClient& client) { client.renderPointer(); });
    });
}

void MacPointerReceiver::receivePointer(const Bytes& payload) {
    auto core = core_.lock();
    if (!core || !core->live) return;
    auto report = Wire::decode<MacPointer>(payload);
    if (!report) return;
    const auto inputs = core->link.inputs();
    if (core->live->pacer->movePending()) return;
    // Stale: the Mac had not yet seen all the input the device sent on this connection.
    if (!report->seen ? inputs > 0 : *report->seen < static_cast<std::int64_t>(inputs)) return;
    // Only a position inside the picture is the Mac's pointer.
    const bool inside = report->inside.value_or(false) && report->x && report->y && std::isfinite(*report->x) &&
                        std::isfinite(*report->y);
    auto& feed = core->live->feed;
    const auto before = feed.state();
    MacPointer adopted = *report;
    if (!inside) {
        adopted.x.reset();
        adopted.y.reset();
        adopted.inside = false;
    }
    if (!feed.received(adopted, core->env.mediaClock())) return; // the device's own echo
    const auto after = feed.state();
    const bool changed = before.control == PointerPresence::Control::here || before.mac != after.mac ||
                         before.macInside != after.macInside;
    if (changed && redraw_) redraw_();
}

} // namespace tovi
