/*
 * Supplies the scheme colours and builds the kit's fonts. Registration has two halves: loadFaces()
 * reads font files and may run on the worker started by prepareFonts(), while mapFaces() writes
 * the substitutions on the thread that calls registerFont(). The font functions all pass through
 * faceAt(), which registers first, so the first font request either waits for the prepared reading
 * or does the reading itself.
 */
#include "ToviStyle.h"

#include <QFile>
#include <QFontDatabase>

#include <array>
#include <cmath>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tovi::ToviStyle {

namespace {

// The dark value comes first. QColor::fromRgb ignores the alpha bits, so the six-digit values give
// opaque colours.
QColor pick(ColorScheme scheme, QRgb dark, QRgb light) {
    return QColor::fromRgb(scheme == ColorScheme::dark ? dark : light);
}

} // namespace

QColor ink(ColorScheme s) { return pick(s, 0xE2F5E9, 0x29463D); }
QColor card(ColorScheme s) { return pick(s, 0x102A24, 0xFCFFF9); }
QColor line(ColorScheme s) { return pick(s, 0x90B9A4, 0x55776A); }
QColor rim(ColorScheme s) { return pick(s, 0x416B59, 0xFFFFFF); }
QColor canvas(ColorScheme s) { return pick(s, 0x17392F, 0xDFF4E9); }
QColor secondary(ColorScheme s) { return pick(s, 0xB2CFC0, 0x455D54); }

double snappedPixelSize(double size) {
    if (!std::isfinite(size)) {
        return 12;
    }
    // 17 / 12 rounds to 1 and gives 12; 18 / 12 = 1.5 rounds to 2 and gives 24; 4 rounds to 0 and
    // is raised to 12.
    return std::max(12.0, std::round(size / 12.0) * 12.0);
}

namespace {

QFont faceAt(const char* family, double size) {
    // Comes first so that the family name already has its substitution when the font is used.
    registerFont();
    QFont font{QString::fromLatin1(family)};
    // Qt needs a pixel size above zero, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

} // namespace

QFont font(double size) { return faceAt(bodyFamily, size); }
QFont fixedFont(double size) { return faceAt(bodyFamily, size); }

QFont latinFont(double size) {
    // faceAt() has to run before the substitute() lookup below, since it is what fills the table;
    // with no entry, substitute() returns the name it was given.
    QFont font = faceAt(bodyFamily, size);
    // The body face by its real name: a fallback family is not looked up through substitutions.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QFont::substitute(QString::fromLatin1(bodyFamily))});
    return font;
}

QFont pixelFont(double size) {
    const double snapped = snappedPixelSize(size);
    QFont font = faceAt(snapped > 12 ? largePixelFamily : pixelFamily, snapped);
    // A bitmap face must never be smoothed or hinted into other shapes.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont fixedPixelFont(double size) { return pixelFont(size); }

std::span<const FontFile> installedFonts() {
    // Static, because callers get a span into it. The two pixel faces list the same files in
    // opposite order, so either file can serve both when the other is absent.
    static const std::array<FontFile, 4> fonts{{
        {displayFamily,
         {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
         "DejaVu Sans"},
        {pixelFamily,
         {"/usr/share/fonts/X11/misc/wenquanyi_9pt.pcf", "/usr/share/fonts/opentype/unifont/unifont.otf"},
         {}},
        {bodyFamily,
         {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
         "Noto Sans CJK TC"},
        {largePixelFamily,
         {"/usr/share/fonts/opentype/unifont/unifont.otf", "/usr/share/fonts/X11/misc/wenquanyi_9pt.pcf"},
         {}},
    }};
    return fonts;
}

namespace {

// One face read from its file: the name it is known by and the family it maps onto.
struct LoadedFace {
    QString name;
    QString family;
};

// Adds each face from the first of its files that loads (thread-safe: the font database locks).
std::vector<LoadedFace> loadFaces(std::span<const FontFile> fonts) {
    std::vector<LoadedFace> loaded;
    for (const FontFile& font : fonts) {
        for (const QString& file : font.files) {
            if (!QFile::exists(file)) {
                continue;
            }
            const int id = QFontDatabase::addApplicationFont(file);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // An id below 0 means the file could not be loaded; the next candidate is then tried.
            if (id < 0 || families.isEmpty()) {
                continue;
            }
            QString family = families.first();
            // If the wanted face is not in the file, its first family is used rather than the file
            // being skipped.
            if (!font.face.isEmpty() && families.contains(font.face)) {
                family = font.face;
            }
            loaded.push_back({font.name, family});
            // One file per face is enough. A face with no usable file is simply absent from the
            // result.
            break;
        }
    }
    return loaded;
}

// The substitution table is not locked: it is written on the thread that lays text out.
QStringList mapFaces(const std::vector<LoadedFace>& loaded) {
    QStringList registered;
    for (const LoadedFace& face : loaded) {
        // insertSubstitution() appends to an existing list, so without this a repeated
        // registration would leave the earlier family in front.
        QFont::removeSubstitutions(face.name);
        QFont::insertSubstitution(face.name, face.family);
        registered.append(face.name);
    }
    return registered;
}

// Until prepareFonts() assigns it, the future is not valid(), which tells registerFont() to read
// the files itself.
std::shared_future<std::vector<LoadedFace>>& preparedFaces() {
    static std::shared_future<std::vector<LoadedFace>> faces;
    return faces;
}

std::once_flag registration;
std::atomic<bool> registered{false};

} // namespace

QStringList registerFonts(std::span<const FontFile> fonts) { return mapFaces(loadFaces(fonts)); }

void prepareFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A once_flag cannot be queried, so the separate atomic tells whether registration is
        // already done and a reading would be wasted.
        if (registered.load()) return;
        std::packaged_task<std::vector<LoadedFace>()> task([] { return loadFaces(installedFonts()); });
        // The future must be taken before the task is moved into the thread. The thread is
        // detached, so this future is the way to wait for its result.
        preparedFaces() = task.get_future().share();
        std::thread(std::move(task)).detach();
    });
}

int registerFont() {
    static int runs = 0;
    std::call_once(registration, [] {
        const auto& prepared = preparedFaces();
        // get() blocks until the worker has finished reading. The mapping then happens here, on
        // the calling thread.
        mapFaces(prepared.valid() ? prepared.get() : loadFaces(installedFonts()));
        registered = true;
        // Counted inside call_once, so it stays at 1 however often the function is called.
        ++runs;
    });
    return runs;
}

} // namespace tovi::ToviStyle
