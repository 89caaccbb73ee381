#pragma once

// QML singleton `ConnectRules`: the connect screen's and pairing cards' rules for the views —
// the code grouping, the link confirmation's title, the status line's visibility and the card
// arrangement of a size.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ConnectRules : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConnectRules)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString grouped(const QString& text) const;
    // "要與 <address> 的 <name> 配對嗎？", with "its address" when the link carries none.
    Q_INVOKABLE QString linkTitle(const QString& name, const QString& firstAddress) const;
    // The status line shows nothing for the two idle search texts.
    Q_INVOKABLE bool statusShown(const QString& status) const;
    // The connect screen is wide above 820 points unless the add area is open.
    Q_INVOKABLE bool wide(double width, bool addAreaOpen) const;
    Q_INVOKABLE double sideMargin(double width) const { return width < 400 ? 22 : 30; }
    // The device list: its heading, whether the welcome card stands in place of the rows, the
    // empty-state line ("" for none) and a row's second line by its route. Filters: "all",
    // "recent" or "group:" + a group's id.
    Q_INVOKABLE QString listHeading(bool macsEmpty) const;
    Q_INVOKABLE bool showsWelcome(bool macsEmpty, const QString& filter) const;
    Q_INVOKABLE QString emptyLine(bool visibleEmpty, const QString& filter) const;
    // A row's second line by its route; an away row's Mac on this computer or on this device's own
    // network (`place` "thisComputer", "sameNetwork") is never called away.
    Q_INVOKABLE QString routeLine(const QString& route, const QString& place = {}) const;
    // The name editor's heading for its editor ({kind, group, move, macID}; empty map: closed).
    Q_INVOKABLE QString editorTitle(const QVariantMap& editor) const;
    // Where a problem of a group ("address", "code", "general") shows: "address", "code" or "progress".
    Q_INVOKABLE QString problemPlace(const QString& group, bool typedPath, bool sameNetworkAsk) const;
    // topHalf, topRoom (0 when absent), lowHeight and narrowPortrait of a size with the fold inferred.
    Q_INVOKABLE QVariantMap layout(double width, double height) const;
    // The pairing overlay's card in a window of that size with the fold inferred: {x, y, width}.
    // `keyboardTop` below 0: no on-screen keyboard is shown.
    Q_INVOKABLE QVariantMap overlayCard(double width, double height, double cardHeight, bool codeFocused,
                                        double keyboardTop = -1) const;

    static QString linkTitleText(const QString& name, const QString& firstAddress);
    static bool statusShownText(const QString& status);
};

} // namespace tovi
