/*
 * Keeps the handlers in focus order without duplicates, and queues URLs only while no handler is
 * registered.
 */
#include "app/OpenedURLRouter.h"

#include <algorithm>

namespace tovi {

void OpenedURLRouter::focus(OpenedURLHandler* handler) {
    if (handler == nullptr) return;
    std::erase(order_, handler);
    order_.push_back(handler);
    // Emptied before delivery, so a nested focus() finds nothing to deliver twice.
    const auto waiting = std::exchange(waiting_, {});
    for (const auto& url : waiting) handler->handleOpenURL(url);
}

void OpenedURLRouter::remove(OpenedURLHandler* handler) { std::erase(order_, handler); }

void OpenedURLRouter::open(const QUrl& url) {
    if (auto* handler = focused()) {
        handler->handleOpenURL(url);
    } else {
        waiting_.push_back(url);
    }
}

} // namespace tovi
