/*
 * Supplies the pairing screens' code box with its decisions: whether pasted text is a link,
 * whether to show the refusal, which words to use and where the corner marks go. The functions are
 * static and share no state, so each answer depends on the arguments alone.
 */
#include "screens/pairing/CodePanel.h"

#include <algorithm>

#include "tovi/pairing/PairLink.h"

namespace tovi {

bool CodePanel::isLink(const QString& text) {
    // Whitespace around a paste is dropped before parsing. Any parse result that holds something
    // other than a PairLink counts as no link.
    return std::holds_alternative<PairLink>(PairLink::parse(text.trimmed().toStdString()));
}

bool CodePanel::denied(const QString& mode, const QString& access) {
    if (mode == u"denied") return true;
    if (mode == u"placeholder") return false;
    return access == u"denied" || access == u"restricted";
}

QString CodePanel::viewfinderLabel(bool broadcast, const QString& mac) {
    if (broadcast) return QStringLiteral("對準 Mac 上的廣播邀請 QR code");
    if (!mac.isEmpty()) return QStringLiteral("Camera. Point it at the code on ") + mac + u'.';
    return QStringLiteral("相機。請對準 Mac 上的配對碼。");
}

QString CodePanel::caption(bool broadcast, const QString& mac) {
    if (broadcast) return QStringLiteral("對準 Mac 上的廣播邀請 QR code");
    if (!mac.isEmpty()) return QStringLiteral("Point at the code on ") + mac;
    return QStringLiteral("對準 Mac 上的配對碼");
}

QVariantMap CodePanel::frame(double width, double height) {
    // A negative size gives a side of 0. A 400 × 300 box gives side 186, x 107, y 57 and strokes
    // of 33.48.
    const double side = 0.62 * std::max(0.0, std::min(width, height));
    return {{"x", (width - side) / 2}, {"y", (height - side) / 2}, {"side", side}, {"stroke", 0.18 * side}};
}

} // namespace tovi
