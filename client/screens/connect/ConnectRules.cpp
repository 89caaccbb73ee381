/*
 * Answers the connect screen's questions about wording and arrangement from the arguments alone,
 * keeping no state. Some answers are worked out here; others are passed to the pairing, name
 * editor and layout code, with QML strings, maps and numbers converted on the way in and out. The
 * two rules with a static form have a member that forwards to it, so both callers get the same
 * answer.
 */
#include "screens/connect/ConnectRules.h"

#include "screens/connect/ConnectLayout.h"
#include "screens/connect/NameEditor.h"
#include "screens/pairing/OverlayCard.h"
#include "screens/pairing/PairingField.h"
#include "screens/pairing/ProblemPlace.h"

namespace tovi {

QString ConnectRules::grouped(const QString& text) const {
    return QString::fromStdString(PairingField::grouped(text.toStdString()));
}

QString ConnectRules::linkTitleText(const QString& name, const QString& firstAddress) {
    const QString address = firstAddress.isEmpty() ? QStringLiteral("its address") : firstAddress;
    return QStringLiteral("要與 ") + address + QStringLiteral(" 的 ") + name + QStringLiteral(" 配對嗎？");
}

QString ConnectRules::linkTitle(const QString& name, const QString& firstAddress) const {
    return linkTitleText(name, firstAddress);
}

// The two routine search messages count as nothing to show. The match is exact, so a change to
// their wording where they are made must be repeated here.
bool ConnectRules::statusShownText(const QString& status) {
    return !status.isEmpty() && status != QStringLiteral("Looking for Macs on this network") &&
           status != QStringLiteral("Looking for Macs on this network and nearby");
}

bool ConnectRules::statusShown(const QString& status) const { return statusShownText(status); }

// A width of exactly 820 is not wide, and an open add area rules it out at every width.
bool ConnectRules::wide(double width, bool addAreaOpen) const { return width > 820 && !addAreaOpen; }

QString ConnectRules::listHeading(bool macsEmpty) const {
    return macsEmpty ? QStringLiteral("接上第一台 Mac") : QStringLiteral("選一台，開始工作");
}

bool ConnectRules::showsWelcome(bool macsEmpty, const QString& filter) const {
    return macsEmpty && filter == QStringLiteral("all");
}

QString ConnectRules::emptyLine(bool visibleEmpty, const QString& filter) const {
    // The "all" filter gets no line here because showsWelcome covers it.
    if (!visibleEmpty || filter == QStringLiteral("all")) return {};
    return filter == QStringLiteral("recent") ? QStringLiteral("還沒有連線紀錄") : QStringLiteral("這個群組還沒有裝置");
}

QString ConnectRules::routeLine(const QString& route, const QString& place) const {
    // Must come before the next test, which would also match this place. A remote route on the
    // same network passes both and gets the last line, as does every route other than "remote".
    if (route == QStringLiteral("remote") && place == QStringLiteral("thisComputer")) return QStringLiteral("這台電腦 · 點一下連線");
    if (route == QStringLiteral("remote") && place != QStringLiteral("sameNetwork")) return QStringLiteral("外出連線");
    return QStringLiteral("同一個網路 · 點一下連線");
}

QString ConnectRules::editorTitle(const QVariantMap& editor) const {
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    return QString::fromStdString(tovi::editorTitle(NameEditor::fromMap(editor)));
}

QString ConnectRules::problemPlace(const QString& group, bool typedPath, bool sameNetworkAsk) const {
    using namespace ProblemPlace;
    // A group name that is neither of these two counts as general.
    const Group g = group == QStringLiteral("address") ? Group::address
                    : group == QStringLiteral("code")  ? Group::code
                                                       : Group::general;
    return QString::fromUtf8(placeName(place(g, typedPath, sameNetworkAsk)).data());
}

QVariantMap ConnectRules::layout(double width, double height) const {
    // The fold is left unknown, so topRoom infers one from the size: 700 by 1000 gives topHalf
    // true and topRoom 500, while 800 by 1000 gives false and 0.
    const ConnectLayout layout{width, height, {}};
    const auto room = layout.topRoom();
    return {{"topHalf", room.has_value()},
            {"topRoom", room.value_or(0)},
            {"lowHeight", layout.lowHeight()},
            {"narrowPortrait", layout.narrowPortrait()}};
}

QVariantMap ConnectRules::overlayCard(double width, double height, double cardHeight, bool codeFocused,
                                      double keyboardTop) const {
    // A negative keyboardTop means no keyboard; 0 is passed on as a real position.
    const auto place = OverlayCard::place(ConnectLayout{width, height, {}}, cardHeight, codeFocused,
                                          keyboardTop < 0 ? std::nullopt : std::optional(keyboardTop));
    return {{"x", place.x}, {"y", place.y}, {"width", place.width}};
}

} // namespace tovi
