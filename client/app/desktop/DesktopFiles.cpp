// tovi-desktop-files FOLDER: writes what a package installs for the desktop into FOLDER: the
// desktop entry, the shortcut file's MIME package and the app's icon in the hicolor theme (PNG at
// the theme's usual sizes, and SVG), laid out as under <prefix>/share.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DesktopEntry.h"
#include "ToviAppIcon.h"

namespace fs = std::filesystem;

namespace {

bool write(const fs::path& file, const std::string& text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "tovi-desktop-files: cannot write %s\n", file.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tovi-desktop-files FOLDER\n", stderr);
        return 2;
    }
    using namespace tovi;
    const fs::path share = argv[1];
    const std::string icon = std::string(keystore::iconName);
    bool ok = write(share / "applications" / keystore::desktopId, keystore::installedDesktopEntry()) &&
              write(share / "mime/packages" / keystore::mimePackageName, keystore::mimePackage()) &&
              write(share / "icons/hicolor/scalable/apps" / (icon + ".svg"), ToviAppIcon::svg().toStdString());
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        if (!ok) break;
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path file = share / "icons/hicolor" / folder / "apps" / (icon + ".png");
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        ok = ToviAppIcon::image(size).save(QString::fromStdString(file.string()), "PNG");
        if (!ok) std::fprintf(stderr, "tovi-desktop-files: cannot write %s\n", file.c_str());
    }
    return ok ? 0 : 1;
}
