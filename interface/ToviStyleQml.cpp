/*
 * Makes the kit's style available to QML by forwarding to ToviStyle, ToviTones and ToviPixelIcon
 * and converting their strings. Its own state is the dark and reduceMotion flags, which signal
 * only on a real change. The colour functions do not read the dark flag: the caller passes the
 * scheme, and a binding that should follow the flag has to pass it in.
 */
#include "ToviStyleQml.h"

#include <QSettings>
#include <QStandardPaths>

#include "ToviPixelIcon.h"
#include "ToviStyle.h"
#include "ToviTone.h"

namespace tovi {

namespace {

ColorScheme schemeOf(bool dark) { return dark ? ColorScheme::dark : ColorScheme::light; }

QString latin(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// QML can use the family names directly, without calling a font function, so the faces are
// registered as soon as the singleton exists.
ToviStyleQml::ToviStyleQml(QObject* parent) : QObject(parent) { ToviStyle::registerFont(); }

void ToviStyleQml::setReduceMotion(bool on) {
    // Setting the same value again emits nothing, so bindings are not re-evaluated needlessly.
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    emit reduceMotionChanged();
}

bool ToviStyleQml::desktopReducesMotion() {
    const auto config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) return false;
    QSettings gtk(config + "/gtk-3.0/settings.ini", QSettings::IniFormat);
    // Reads the key from the [Settings] group. A missing file or key gives an invalid value, which
    // counts as motion allowed.
    const auto value = gtk.value("Settings/gtk-enable-animations");
    if (!value.isValid()) return false;
    // Compared as text after trimming and lowercasing, so "0", "false" and "False" all ask for
    // reduced motion; other values leave it on.
    const auto text = value.toString().trimmed().toLower();
    return text == "0" || text == "false";
}

void ToviStyleQml::setDark(bool dark) {
    if (dark != dark_) {
        dark_ = dark;
        emit darkChanged();
    }
}

QStringList ToviStyleQml::tones() const {
    QStringList names;
    for (ToviTone tone : ToviTones::allCases) {
        names.append(latin(ToviTones::name(tone)));
    }
    return names;
}

QStringList ToviStyleQml::iconKinds() const {
    QStringList names;
    for (ToviPixelIcon::Kind kind : ToviPixelIcon::allKinds) {
        names.append(latin(ToviPixelIcon::name(kind)));
    }
    return names;
}

// These are the kit's fixed names, not the families loaded from the files; QFont gets from one to
// the other through the substitutions.
QString ToviStyleQml::bodyFamily() const { return QString::fromLatin1(ToviStyle::bodyFamily); }
QString ToviStyleQml::pixelFamily() const { return QString::fromLatin1(ToviStyle::pixelFamily); }
QString ToviStyleQml::displayFamily() const { return QString::fromLatin1(ToviStyle::displayFamily); }

QColor ToviStyleQml::ink(bool dark) const { return ToviStyle::ink(schemeOf(dark)); }
QColor ToviStyleQml::card(bool dark) const { return ToviStyle::card(schemeOf(dark)); }
QColor ToviStyleQml::line(bool dark) const { return ToviStyle::line(schemeOf(dark)); }
QColor ToviStyleQml::rim(bool dark) const { return ToviStyle::rim(schemeOf(dark)); }
QColor ToviStyleQml::canvas(bool dark) const { return ToviStyle::canvas(schemeOf(dark)); }
QColor ToviStyleQml::secondary(bool dark) const { return ToviStyle::secondary(schemeOf(dark)); }

QColor ToviStyleQml::tone(const QString& tone, bool dark) const {
    // A name that is no known tone falls back to paper, so a misspelt tone still gives a colour.
    return ToviTones::color(ToviTones::named(tone.toStdString()).value_or(ToviTone::paper), schemeOf(dark));
}

QFont ToviStyleQml::font(double size) const { return ToviStyle::font(size); }
QFont ToviStyleQml::fixedFont(double size) const { return ToviStyle::fixedFont(size); }
QFont ToviStyleQml::latinFont(double size) const { return ToviStyle::latinFont(size); }
QFont ToviStyleQml::pixelFont(double size) const { return ToviStyle::pixelFont(size); }
QFont ToviStyleQml::fixedPixelFont(double size) const { return ToviStyle::fixedPixelFont(size); }
double ToviStyleQml::snappedPixelSize(double size) const { return ToviStyle::snappedPixelSize(size); }

QString ToviStyleQml::toolbarKind(const QString& symbol) const {
    const auto kind = ToviPixelIcon::toolbarKind(symbol.toStdString());
    // The symbol is resolved to a kind and the kind's name is returned; without a match the result
    // is a null QString, equal to "".
    return kind ? latin(ToviPixelIcon::name(*kind)) : QString();
}

QString ToviStyleQml::toolbarGlyph(const QString& symbol) const {
    const auto glyph = ToviPixelIcon::toolbarGlyph(symbol.toStdString());
    // Decoded as UTF-8, unlike the kind names, because a glyph may lie outside Latin-1.
    return QString::fromUtf8(glyph.data(), static_cast<qsizetype>(glyph.size()));
}

} // namespace tovi
