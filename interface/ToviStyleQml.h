#pragma once

// QML singleton `ToviStyle`: the kit's colours, tones and fonts for the QML controls and screens.
// `dark` is the scheme the controls follow unless a caller sets theirs; colour functions take the
// scheme as an argument so that both schemes can be shown side by side.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviStyleQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviStyle)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // The desktop asks for reduced motion (GTK's "gtk-enable-animations" off in the user's
    // settings.ini); animated views then stand still. Writable for a screen or a test.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QStringList tones READ tones CONSTANT)
    Q_PROPERTY(QStringList iconKinds READ iconKinds CONSTANT)
    Q_PROPERTY(QString bodyFamily READ bodyFamily CONSTANT)
    Q_PROPERTY(QString pixelFamily READ pixelFamily CONSTANT)
    Q_PROPERTY(QString displayFamily READ displayFamily CONSTANT)

public:
    explicit ToviStyleQml(QObject* parent = nullptr);

    bool dark() const { return dark_; }
    void setDark(bool dark);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    // What the desktop's settings say, read once per call.
    static bool desktopReducesMotion();
    QStringList tones() const;
    QStringList iconKinds() const;
    QString bodyFamily() const;
    QString pixelFamily() const;
    QString displayFamily() const;

    Q_INVOKABLE QColor ink(bool dark) const;
    Q_INVOKABLE QColor card(bool dark) const;
    Q_INVOKABLE QColor line(bool dark) const;
    Q_INVOKABLE QColor rim(bool dark) const;
    Q_INVOKABLE QColor canvas(bool dark) const;
    Q_INVOKABLE QColor secondary(bool dark) const;
    Q_INVOKABLE QColor tone(const QString& tone, bool dark) const;

    Q_INVOKABLE QFont font(double size) const;
    Q_INVOKABLE QFont fixedFont(double size) const;
    Q_INVOKABLE QFont latinFont(double size) const;
    Q_INVOKABLE QFont pixelFont(double size) const;
    Q_INVOKABLE QFont fixedPixelFont(double size) const;
    Q_INVOKABLE double snappedPixelSize(double size) const;

    // The pixel icon kind a system symbol name is shown as, or "" for none.
    Q_INVOKABLE QString toolbarKind(const QString& symbol) const;
    // The character drawn for a symbol name without a pixel icon, or "".
    Q_INVOKABLE QString toolbarGlyph(const QString& symbol) const;

signals:
    void darkChanged();
    void reduceMotionChanged();

private:
    bool dark_ = false;
    bool reduceMotion_ = desktopReducesMotion();
};

} // namespace tovi
