#pragma once

// Typography and scheme colours of the kit. Colours and the pixel-size snapping are pure; the font
// functions first make sure the kit's faces are registered, once per process.
//
// The kit names its three faces by fixed family names. Each is registered from an installed font
// file and reached under that name through a font substitution, so a screen asks for
// "jf-openhuninn-2.1" and gets the body face. A missing file leaves the name unresolved and the
// system face stands in; nothing is reported and nothing stops.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace tovi {

enum class ColorScheme { light, dark };

namespace ToviStyle {

inline constexpr const char* displayFamily = "VelnorDisplay-Regular";
inline constexpr const char* pixelFamily = "Fusion-Pixel-12px-Mono-zh-Hant-Regular";
inline constexpr const char* bodyFamily = "jf-openhuninn-2.1";
// The pixel face above 12 px: a 12-pixel bitmap face has no larger sizes, so the larger snapped
// sizes take a scalable pixel face. (ToviPixelText in QML enlarges the 12-pixel face instead.)
inline constexpr const char* largePixelFamily = "Tovi-Pixel-Large";

QColor ink(ColorScheme scheme);
QColor card(ColorScheme scheme);
QColor line(ColorScheme scheme);
QColor rim(ColorScheme scheme);
QColor canvas(ColorScheme scheme);
QColor secondary(ColorScheme scheme);

// The pixel face is used only at whole multiples of 12: max(12, round(size / 12) × 12), halves
// rounded away from zero.
double snappedPixelSize(double size);

// The body face at `size` points (one point is one device-independent pixel). The relative form
// would follow a desktop text-size setting; none exists, so both forms give the same size.
QFont font(double size);
QFont fixedFont(double size);
// The body face for English text: a Latin face first, so Latin letters and punctuation (’ “ ”)
// are drawn at Latin width, and the body face for every character the Latin face lacks.
QFont latinFont(double size);
// The pixel face at the snapped size: the 12-pixel face at 12, the large pixel face above.
QFont pixelFont(double size);
QFont fixedPixelFont(double size);

// One face of the kit: the family name it is known by and the installed files that can provide
// it, tried in order; `face` picks a family out of a collection file (empty: the file's first).
struct FontFile {
    QString name;
    QStringList files;
    QString face;
};

// The faces as this system installs them, in registration order: display, pixel, body, then the
// large pixel face.
std::span<const FontFile> installedFonts();

// Registers each face from the first of its files that loads and maps its name onto the loaded
// family. Returns the names that were registered. Safe to call again; needs a QGuiApplication.
QStringList registerFonts(std::span<const FontFile> fonts);

// Registers the installed faces the first time it is called in the process; later calls only
// check the once-flag. Returns how many times the registration itself has run (0 or 1).
int registerFont();

// Starts reading the installed faces' files on a thread of their own, so that a program's start
// does other work meanwhile; registerFont() then waits for that reading and maps the names on the
// calling thread. Call it once after the QGuiApplication exists and before any text is laid out;
// nothing once registerFont() has run.
void prepareFonts();

} // namespace ToviStyle
} // namespace tovi
