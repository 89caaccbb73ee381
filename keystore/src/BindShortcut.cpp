// ToviBindShortcut: makes this program the default opener of shortcut files and "velnortovi:" links.
// Freedesktop systems bind a file type, not a single file, so the file only has to be of that type.
// A program run from where no package put it writes its desktop entry and file type into the
// person's data folder; an installed one finds both in the system's and only asks for the default.
#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "Export.h"
#include "ToviRemoteKeys.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using tovi::keystore::ChildResult;
using tovi::keystore::runChild;

constexpr auto helperLimit = std::chrono::seconds(20);

// The folder of user data files ($XDG_DATA_HOME, else ~/.local/share).
std::optional<fs::path> dataHome() {
    if (const char* value = std::getenv("XDG_DATA_HOME"); value != nullptr && value[0] == '/') return fs::path(value);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::nullopt;
    return fs::path(home) / ".local/share";
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `text` to `file` unless it already holds exactly that; the new text appears at once (written
// beside it, then renamed). Returns an error text, or nothing; `changed` tells whether it wrote.
std::optional<std::string> install(const fs::path& file, const std::string& text, bool& changed) {
    changed = false;
    std::error_code error;
    if (fs::is_regular_file(file, error) && readAll(file) == text) return std::nullopt;
    fs::create_directories(file.parent_path(), error);
    if (error) return "cannot make the folder " + file.parent_path().string() + ": " + error.message();
    // A staging name of its own per process and thread, so that two binds at once never share one.
    const fs::path staging = file.string() + ".new-" + std::to_string(getpid()) + "-" +
                             std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    {
        std::ofstream out(staging, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            fs::remove(staging, error);
            return "cannot write " + staging.string();
        }
    }
    fs::rename(staging, file, error);
    if (error) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        return "cannot write " + file.string() + ": " + error.message();
    }
    changed = true;
    return std::nullopt;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string describe(const std::string& tool, const ChildResult& result) {
    if (!result.started) return tool + " is not installed";
    if (result.timedOut) return tool + " did not finish";
    std::string text = tool + " failed (status " + std::to_string(result.exitCode) + ")";
    if (const auto detail = trimmed(result.errors); !detail.empty()) text += ": " + detail.substr(0, 400);
    return text;
}

// The desktop entry that opens `type` by default, as xdg-mime sees it ("" when none).
std::optional<std::string> defaultFor(const char* type, std::string& failure) {
    const auto result = runChild({"xdg-mime", "query", "default", type}, helperLimit);
    if (!result.started || result.timedOut || result.exitCode != 0) {
        // xdg-mime answers 1 or 4 when nothing is the default yet; only a missing tool is fatal here.
        if (!result.started || result.timedOut) {
            failure = describe("xdg-mime", result);
            return std::nullopt;
        }
        return std::string();
    }
    return trimmed(result.output);
}

bool boundToUs(std::string& failure) {
    for (const char* type : {tovi::keystore::linkType, tovi::keystore::shortcutType}) {
        const auto current = defaultFor(type, failure);
        if (!current || *current != tovi::keystore::desktopId) return false;
    }
    return true;
}

std::optional<std::string> bind(const std::string& file) {
    using namespace tovi::keystore;
    if (file.size() <= std::size(shortcutExtension) - 1 ||
        file.compare(file.size() - (std::size(shortcutExtension) - 1), std::string::npos, shortcutExtension) != 0) {
        return "\"" + file + "\" is not a Velnor Tovi shortcut file";
    }
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return "cannot find this program's file: " + error.message();
    const char* searchPath = std::getenv("PATH");
    // Installed by a package, the entry and the file type are the system's: the home gets neither.
    if (!providedBySystem(systemDataFolders(std::getenv("XDG_DATA_DIRS")), program, searchPath ? searchPath : "")) {
        const auto entry = desktopEntry(program.string());
        if (!entry) return "this program's path cannot be written into a desktop entry";
        const auto data = dataHome();
        if (!data) return "no home folder to keep the desktop entry in";

        bool entryChanged = false, packageChanged = false;
        if (auto failure = install(*data / "applications" / desktopId, *entry, entryChanged)) return failure;
        if (auto failure = install(*data / "mime/packages" / mimePackageName, mimePackage(), packageChanged)) return failure;
        if (packageChanged || !fs::exists(*data / "mime/mime.cache", error)) {
            const auto result = runChild({"update-mime-database", (*data / "mime").string()}, helperLimit);
            if (!result.started || result.timedOut || result.exitCode != 0) return describe("update-mime-database", result);
        }
    }

    std::string failure;
    if (boundToUs(failure)) return std::nullopt;
    if (!failure.empty()) return failure;
    const auto result = runChild({"xdg-mime", "default", desktopId, linkType, shortcutType}, helperLimit);
    if (!result.started || result.timedOut || result.exitCode != 0) return describe("xdg-mime", result);
    // Some desktops take the request and still keep their own choice: say so rather than claim success.
    if (!boundToUs(failure)) return failure.empty() ? "the desktop kept another default opener" : failure;
    return std::nullopt;
}

}  // namespace

TOVI_EXPORT void ToviBindShortcut(const char* file, ToviBindCompletion completion, void* context) {
    if (completion == nullptr) return;
    std::string path = file != nullptr ? file : "";
    auto work = [path = std::move(path), completion, context] {
        std::optional<std::string> failure;
        try {
            failure = bind(path);
        } catch (...) {
            failure = "out of memory";
        }
        completion(context, failure ? failure->c_str() : nullptr);
    };
    try {
        std::thread(work).detach();
    } catch (...) {
        // No thread to spare: bind here, still exactly one completion.
        work();
    }
}
