// The window session's code panel hand-over: a pairing link given to a pairing screen's panel.
#include "WindowSession.h"

#include "tovi/pairing/PairLink.h"

namespace tovi {

bool WindowSession::scanned(const QString& text, bool tapped, bool overlay) {
    auto parsed = PairLink::parse(text.trimmed().toStdString());
    auto* link = std::get_if<PairLink>(&parsed);
    if (!link) return false;
    linkProblem_.reset();
    flows().scanned(*link, tapped, overlay);
    emit changed();
    return true;
}

bool WindowSession::scanRetryNeedsTap() const { return flows().scanRetryNeedsTap(); }

} // namespace tovi
