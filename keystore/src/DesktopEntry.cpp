#include "DesktopEntry.h"

namespace tovi::keystore {

std::optional<std::string> execValue(std::string_view program) {
    // Quoted argument: \ " ` $ take a backslash; % is doubled so it is no field code; then the value
    // itself is a string whose backslashes are escaped once more.
    std::string quoted = "\"";
    for (const char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\";
            quoted += c;
        } else if (c == '\\') {
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> desktopEntry(std::string_view program) {
    const auto exec = execValue(program);
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velnor Tovi Remote\n"
           "Exec=" + *exec + " %U\n"
           "Terminal=false\n"
           "Categories=Network;RemoteAccess;\n"
           "MimeType=" + std::string(linkType) + ";" + std::string(shortcutType) + ";\n";
}

std::string mimePackage() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" + std::string(shortcutType) + "\">\n"
           "    <comment>Velnor Tovi shortcut</comment>\n"
           "    <glob pattern=\"*" + std::string(shortcutExtension) + "\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

}  // namespace tovi::keystore
