#pragma once

#include <QUrl>

namespace tovi {

// The window side of an opened link or shortcut file: each window's session object takes the URLs
// opened while its window has the focus. It only publishes a prompt or a pending link; it never
// dials or pairs by itself.
class OpenedURLHandler {
public:
    virtual ~OpenedURLHandler() = default;
    virtual void handleOpenURL(const QUrl& url) = 0;
};

} // namespace tovi
