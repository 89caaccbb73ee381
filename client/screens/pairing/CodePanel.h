// QML singleton `CodePanel`: the rules of the code panel that the pairing screens show in place of
// the code field. The panel captures no camera picture and recognises no code; text handed to it
// (pasted) becomes a pairing link for its owner when it parses as one. Its wording is the one
// written for a camera; the screens show it through the display-text table, which says what can
// be done here instead (paste the link, or type the code). Pure.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class CodePanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // True when the text is a pairing link.
    Q_INVOKABLE static bool isLink(const QString& text);
    // Whether the box shows the refusal: "denied" always, "placeholder" never, "live" when the
    // camera permission is "denied" or "restricted".
    Q_INVOKABLE static bool denied(const QString& mode, const QString& access);
    Q_INVOKABLE static QString viewfinderLabel(bool broadcast, const QString& mac);
    Q_INVOKABLE static QString caption(bool broadcast, const QString& mac);
    // The corner marks within a w × h box: {x, y, side, stroke}, a centred square of
    // 0.62 × the smaller side, strokes 0.18 × side long from each corner.
    Q_INVOKABLE static QVariantMap frame(double width, double height);
};

} // namespace tovi
