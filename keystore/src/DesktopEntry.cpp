/*
 * Builds the text of the desktop entries and the MIME package, and reads installed ones back to
 * decide whether the desktop already opens our links with a given program. Nothing here writes to
 * disk or keeps state between calls; the results are strings and answers for the caller. execValue
 * and execProgram are a matched pair: the first encodes a program path for an Exec line, the
 * second recovers it. providedBySystem joins the reading half: execOf takes the raw value from an
 * entry, execProgram decodes it, and resolved turns the name into a file that can be compared with
 * the program.
 */
#include "DesktopEntry.h"

#include <unistd.h>

#include <fstream>

namespace tovi::keystore {
namespace {

namespace fs = std::filesystem;

// What every entry of ours says, whichever program it runs.
std::string commonKeys() {
    return "Terminal=false\n"
           "Categories=Network;RemoteAccess;\n"
           "MimeType=" + std::string(linkType) + ";" + std::string(shortcutType) + ";\n";
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and empty text gives one empty part, so
// callers filter them. The parts are views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator find returns npos, which min cuts to the text's size; start
        // then passes the size and the loop ends.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The Exec value of the [Desktop Entry] group, or nothing.
std::optional<std::string> execOf(const fs::path& entry) {
    std::ifstream in(entry);
    std::string line;
    bool inMain = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            // Other groups, such as desktop actions, may have an Exec of their own, so each header
            // line switches the search on or off.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain || !line.starts_with("Exec")) continue;
        std::size_t at = 4;
        while (at < line.size() && line[at] == ' ') ++at;
        // This also turns away longer keys that merely begin with Exec, because the next character
        // after optional spaces must be the equals sign.
        if (at == line.size() || line[at] != '=') continue;
        ++at;
        while (at < line.size() && line[at] == ' ') ++at;
        return line.substr(at);
    }
    return std::nullopt;
}

// The executable a launcher would start for `program`: itself when it is a path, else the first
// executable file of that name in the search path.
std::optional<fs::path> resolved(const std::string& program, std::string_view searchPath) {
    if (program.find('/') != std::string::npos) {
        // A relative path would depend on the launcher's working directory, so it resolves to
        // nothing. An absolute one is returned without a look at the disk.
        if (program.front() != '/') return std::nullopt;
        return fs::path(program);
    }
    for (const auto folder : split(searchPath, ':')) {
        // An empty or relative search path element would mean a place under the current directory,
        // so it is skipped.
        if (folder.empty() || folder.front() != '/') continue;
        const fs::path candidate = fs::path(folder) / program;
        std::error_code error;
        // Folders can carry the execute permission too, hence the test for a regular file besides
        // access.
        if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> execValue(std::string_view program) {
    // Quoted argument: \ " ` $ take a backslash; % is doubled so it is no field code; then the value
    // itself is a string whose backslashes are escaped once more.
    std::string quoted = "\"";
    for (const char c : program) {
        // Where char is signed, the bytes of UTF-8 text would be negative and pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\";
            quoted += c;
        } else if (c == '\\') {
            // Four backslashes stand for one: the string value's escapes halve them to two, and
            // the quoting halves those to one.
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

// Undoes execValue in reverse order. For the path /opt/a$b the value is "/opt/a\$b" with its
// quotes; the first pass keeps the unknown escape \$ whole, the second drops its backslash, and
// /opt/a$b comes out.
std::optional<std::string> execProgram(std::string_view exec) {
    // First the value's own escapes (a string value), then the command line's quoting.
    std::string line;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '\\' || i + 1 == exec.size()) {
            line += exec[i];
            continue;
        }
        switch (exec[++i]) {
        case 's': line += ' '; break;
        case 'n': line += '\n'; break;
        case 't': line += '\t'; break;
        case 'r': line += '\r'; break;
        case '\\': line += '\\'; break;
        // An unknown escape keeps its backslash, since it may belong to the quoting that the next
        // pass removes.
        default: line += '\\'; line += exec[i]; break;
        }
    }
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) return std::nullopt;
    std::string argument;
    if (line[at] == '"') {
        bool closed = false;
        for (++at; at < line.size(); ++at) {
            if (line[at] == '\\' && at + 1 < line.size()) {
                argument += line[++at];
            } else if (line[at] == '"') {
                closed = true;
                break;
            } else {
                argument += line[at];
            }
        }
        if (!closed) return std::nullopt;
    } else {
        // With no space after the argument, find gives npos and the count stays huge, so substr
        // runs to the end of the line.
        argument = line.substr(at, line.find(' ', at) - at);
        if (argument.find_first_of("\"\\") != std::string::npos) return std::nullopt;
    }
    std::string program;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        program += argument[i];
        // Only a doubled percent sign collapses, so 50%% becomes 50%; a single one is copied as it
        // stands.
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
    }
    if (program.empty()) return std::nullopt;
    return program;
}

std::optional<std::string> desktopEntry(std::string_view program) {
    const auto exec = execValue(program);
    if (!exec) return std::nullopt;
    // The %U field code, where the launcher puts the opened links and files, stays outside the
    // quotes that execValue adds around the program.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velnor Tovi Remote\n"
           "Exec=" + *exec + " %U\n" +
           commonKeys();
}

std::string installedDesktopEntry() {
    // The program is a bare name here, so providedBySystem has to look it up in the search path
    // before it can compare files.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.4\n"
           "Name=Velnor Tovi Remote\n"
           "GenericName=Mac Remote Control\n"
           "GenericName[zh_TW]=Mac 遠端控制\n"
           "Comment=See and control your Mac from this computer\n"
           "Comment[zh_TW]=在這台電腦上檢視並操控你的 Mac\n"
           "Keywords=Mac;remote;screen;desktop;pairing;\n"
           "Keywords[zh_TW]=Mac;遠端;螢幕;桌面;配對;\n"
           "Icon=" + std::string(iconName) + "\n"
           "TryExec=" + std::string(programName) + "\n"
           "Exec=" + std::string(programName) + " %U\n"
           "StartupNotify=true\n"
           // X11 window managers tie the windows (WM_CLASS of the program's name) to this entry.
           "StartupWMClass=" + std::string(programName) + "\n" +
           commonKeys();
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

std::vector<fs::path> systemDataFolders(const char* dataDirs) {
    std::vector<fs::path> folders;
    if (dataDirs != nullptr) {
        // The parts point into dataDirs, but each path built from one holds its own copy.
        for (const auto folder : split(dataDirs, ':'))
            if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    }
    // An unset variable, an empty one and one with only relative entries all end up with the two
    // default folders.
    if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
    return folders;
}

bool providedBySystem(const std::vector<fs::path>& folders, const fs::path& program, std::string_view searchPath) {
    std::error_code error;
    bool hasPackage = false;
    // The package and the entry need not share a folder; the package in any of them is enough.
    for (const auto& folder : folders) hasPackage = hasPackage || fs::is_regular_file(folder / "mime/packages" / mimePackageName, error);
    if (!hasPackage) return false;
    for (const auto& folder : folders) {
        const fs::path entry = folder / "applications" / desktopId;
        if (!fs::is_regular_file(entry, error)) continue;
        // The first entry of that id is the one the desktop uses; the others are shadowed by it.
        const auto exec = execOf(entry);
        const auto name = exec ? execProgram(*exec) : std::nullopt;
        const auto runs = name ? resolved(*name, searchPath) : std::nullopt;
        // The answer is final at the first entry, even when it is malformed or runs another
        // program. equivalent compares the files themselves, so a symbolic link to the program
        // counts as the program, and a file that cannot be examined gives false.
        return runs && fs::equivalent(*runs, program, error);
    }
    return false;
}

}  // namespace tovi::keystore
