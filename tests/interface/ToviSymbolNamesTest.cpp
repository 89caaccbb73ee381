// Every symbol name the app's screens hand to an icon draws something: a pixel icon, or a
// character of the interface font. The names are read from the sources themselves (QML
// `symbol:` bindings, and the tour rows and key-row caps made in C++), so a new name cannot slip
// in as an empty gap.
#include "ToviPixelIcon.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>
#include "KitTestApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace tovi {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Name → the first file that uses it.
void collect(const std::string& text, const std::regex& use, const fs::path& file,
             std::map<std::string, std::string>& names) {
    static const std::regex literal(R"re("([a-z][a-z0-9.]*)")re");
    // A name used only when the kit has a pixel icon for it ("X" if toolbarKind("X") is not "").
    static const std::regex asked(R"re(toolbarKind\("([^"]*)"\)\s*!==\s*""\s*\?\s*"\1")re");
    for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it) {
        std::string tail = std::regex_replace(std::string((*it)[1]), asked, "");
        tail = tail.substr(0, tail.find_first_of(",};")); // the binding's own expression
        for (std::sregex_iterator name(tail.begin(), tail.end(), literal); name != end; ++name)
            names.emplace((*name)[1], file.filename().string());
    }
}

std::map<std::string, std::string> namesUsed() {
    const fs::path root = TOVI_SOURCE_DIR;
    std::map<std::string, std::string> names;
    // A QML binding of a `symbol` property: the literals on the rest of its line.
    const std::regex qmlUse(R"re(\bsymbol\s*:\s*([^\n]*))re");
    for (const char* folder : {"client", "interface"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.path().extension() != ".qml" || entry.path().string().find("/gallery/") != std::string::npos)
                continue;
            // The lock draws its own glyphs for its own names.
            const auto name = entry.path().filename();
            if (name == "LockGlyph.qml" || name == "AppLockButton.qml" || name == "ToviAppLockOverlay.qml") continue;
            collect(read(entry.path()), qmlUse, entry.path(), names);
        }
    }
    // The tour's rows and the key row's icon caps name their symbols in C++.
    collect(read(root / "client/screens/tour/TourCopy.cpp"), std::regex(R"re(\brow\(("[^"]+"))re"),
            "TourCopy.cpp", names);
    collect(read(root / "client/screens/stream/KeyRow.cpp"),
            std::regex(R"re(KeyKind::(?:keyboard|spotlight),\s*("[^"]+"))re"), "KeyRow.cpp", names);
    return names;
}

TEST(ToviSymbolNames, EveryNameTheAppUsesDrawsSomething) {
    tovi::test::kitApp();
    const auto names = namesUsed();
    // The pan bar's arrows, the toolbar's names, the tour's and the key row's are all found.
    for (const char* expected : {"arrow.left.and.right", "arrow.up.and.down", "gearshape", "hand.tap",
                                 "sparkle.magnifyingglass", "menubar.rectangle"})
        EXPECT_TRUE(names.count(expected)) << expected << " not found in the sources";

    const QFontMetricsF metrics(QFont("DejaVu Sans", 18));
    for (const auto& [name, file] : names) {
        SCOPED_TRACE(name + " (" + file + ")");
        if (ToviPixelIcon::toolbarKind(name)) continue;
        const auto glyph = ToviPixelIcon::toolbarGlyph(name);
        ASSERT_FALSE(glyph.empty()) << "no pixel icon and no character: an empty gap";
        for (const char32_t c : QString::fromUtf8(glyph.data(), static_cast<qsizetype>(glyph.size())).toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(c)) << "the font has no U+" << std::hex << static_cast<unsigned>(c);
    }
}

} // namespace
} // namespace tovi
