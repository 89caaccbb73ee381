#pragma once

// Delivers opened URLs to the window that last had the focus. URLs that arrive before any window
// exists wait, in order, for the first one.

#include <QList>
#include <QUrl>
#include <vector>

#include "app/OpenedURLHandler.h"

namespace tovi {

class OpenedURLRouter {
public:
    // A window's handler joins (as the focused one) or takes the focus again.
    void focus(OpenedURLHandler* handler);
    // A closing window leaves; the previously focused one takes its place.
    void remove(OpenedURLHandler* handler);
    void open(const QUrl& url);
    OpenedURLHandler* focused() const { return order_.empty() ? nullptr : order_.back(); }

private:
    std::vector<OpenedURLHandler*> order_; // least recently focused first
    QList<QUrl> waiting_;
};

} // namespace tovi
