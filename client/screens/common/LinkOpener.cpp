/*
 * Hands a valid address to the replacement handler if one is set, otherwise to QDesktopServices;
 * an invalid address is dropped before either is asked.
 */
#include "screens/common/LinkOpener.h"

#include <QDesktopServices>

namespace tovi {
namespace {

std::function<void(const QUrl&)>& handler() {
    static std::function<void(const QUrl&)> replaced;
    return replaced;
}

} // namespace

void LinkOpener::open(const QUrl& url) const {
    if (!url.isValid()) return;
    if (handler()) return handler()(url);
    QDesktopServices::openUrl(url);
}

void LinkOpener::setHandler(std::function<void(const QUrl&)> replaced) { handler() = std::move(replaced); }

} // namespace tovi
