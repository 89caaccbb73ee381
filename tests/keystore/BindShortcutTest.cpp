// Making the app the opener of its links and shortcut files, in a throw-away home: nothing of the
// real user's desktop is read or changed.
#include "ChildProcess.h"
#include "DesktopEntry.h"
#include "PluginFunctions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Turns the plug-in's C callback into a future the test can wait on. The Waiter itself is the
// callback's context, so it must stay alive until the completion has run. An empty optional in the
// future means success; a string is the error text.
struct Waiter {
    std::promise<std::optional<std::string>> done;
    int calls = 0;
    static void complete(void* context, const char* error) {
        auto* self = static_cast<Waiter*>(context);
        // A promise throws if it is set twice, so only the first call sets it and later calls are
        // merely counted for bind to check. The error text is copied into a string here, so
        // nothing depends on the pointer after the callback returns.
        if (++self->calls == 1) self->done.set_value(error ? std::optional<std::string>(error) : std::nullopt);
    }
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// search in the test, not as an exception.
std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class BindShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovi-bind.XXXXXX";
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable array and
        // root may be taken from it only after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        set("HOME", root / "home");
        set("XDG_DATA_HOME", root / "data");
        set("XDG_CONFIG_HOME", root / "config");
        // The system's data folders are the test's own too: empty unless a test fills them.
        set("XDG_DATA_DIRS", root / "system");
        // xdg-mime's plain freedesktop rules, whatever desktop the tests run in.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"}) {
            set(name, std::nullopt);
        }
        // The data folder is left unmade on purpose: binding has to create it, and one test checks
        // that it still does not exist. The config folder must exist, because an ofstream opening
        // mimeapps.list makes no folders and is_empty throws on a missing path.
        fs::create_directories(root / "home");
        fs::create_directories(root / "config");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so each variable that set() touched goes
        // back to its old value, or is unset again if it had none, before the next test runs.
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        fs::remove_all(root);
    }
    // Only the value found at the first call is saved. A test that moves XDG_DATA_HOME to
    // "blocked" and back again still gets the real value restored, not one of the throw-away
    // paths. An empty optional removes the variable.
    void set(const std::string& name, const std::optional<fs::path>& value) {
        if (!saved.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    // Makes the asynchronous call look synchronous: nullopt for success, otherwise the error text.
    // The call count is read after the result, so a completion that has already run twice by then
    // fails the test.
    std::optional<std::string> bind(const std::string& file) {
        Waiter waiter;
        auto result = waiter.done.get_future();
        ToviBindShortcut(file.c_str(), &Waiter::complete, &waiter);
        EXPECT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        auto outcome = result.get();
        EXPECT_EQ(waiter.calls, 1);
        return outcome;
    }
    // Asks xdg-mime instead of reading mimeapps.list, so the tests see the default that results
    // from all the folders together. Trailing newlines are cut so that the answer can be compared
    // with a plain entry name.
    std::string defaultFor(const char* type) {
        auto result = tovi::keystore::runChild({"xdg-mime", "query", "default", type}, std::chrono::seconds(20));
        while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
        return result.output;
    }
    // No test creates this file, so binding has to work from the path alone.
    fs::path shortcut() const { return root / "Velnor Tovi - Studio.velnortovi"; }

    fs::path root;
    std::map<std::string, std::optional<std::string>> saved;
};

}  // namespace

TEST_F(BindShortcut, InstallsTheEntryAndTypesAndBecomesTheDefault) {
    EXPECT_EQ(bind(shortcut()), std::nullopt);
    const auto entry = readAll(root / "data/applications/app.velnor.tovi.remote.desktop");
    // The running program is the test binary, so its own path is what the entry must hold.
    EXPECT_NE(entry.find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\" %U\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/velnortovi;application/x-velnortovi;"), std::string::npos);
    // update-mime-database generates globs2 from the installed packages, so a match shows that the
    // database was rebuilt and not just that the package was copied. Each line there starts with a
    // weight, which the search leaves out.
    EXPECT_NE(readAll(root / "data/mime/globs2").find("application/x-velnortovi:*.velnortovi"), std::string::npos);
    EXPECT_EQ(defaultFor("x-scheme-handler/velnortovi"), "app.velnor.tovi.remote.desktop");
    EXPECT_EQ(defaultFor("application/x-velnortovi"), "app.velnor.tovi.remote.desktop");

    // Bound already: the same answer, nothing rewritten.
    const auto stamp = fs::last_write_time(root / "data/applications/app.velnor.tovi.remote.desktop");
    EXPECT_EQ(bind(shortcut()), std::nullopt);
    // Writing identical text again would still move the modification time, so an equal stamp shows
    // the file was left alone.
    EXPECT_EQ(fs::last_write_time(root / "data/applications/app.velnor.tovi.remote.desktop"), stamp);
}

TEST_F(BindShortcut, TakesOverFromAnotherOpener) {
    // The user's mimeapps.list outranks the types an entry claims for itself, so installing the
    // entry would not be enough here: both lines have to change.
    std::ofstream(root / "config/mimeapps.list") << "[Default Applications]\n"
                                                    "x-scheme-handler/velnortovi=other.desktop\n"
                                                    "application/x-velnortovi=other.desktop\n";
    EXPECT_EQ(bind(shortcut()), std::nullopt);
    EXPECT_EQ(defaultFor("x-scheme-handler/velnortovi"), "app.velnor.tovi.remote.desktop");
    EXPECT_EQ(defaultFor("application/x-velnortovi"), "app.velnor.tovi.remote.desktop");
}

TEST_F(BindShortcut, ReportsEveryFailureThroughTheCompletion) {
    auto failure = bind((root / "notes.txt").string());
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("is not a Velnor Tovi shortcut file"), std::string::npos);

    // The data folder cannot be made.
    std::ofstream(root / "blocked") << "a file, not a folder";
    set("XDG_DATA_HOME", root / "blocked");
    // A regular file stands where the folder should be, so making folders below it fails even for
    // root, which a permission bit would not ensure.
    failure = bind(shortcut());
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("cannot make the folder"), std::string::npos) << *failure;
    set("XDG_DATA_HOME", root / "data");

    // xdg-mime is not installed (only the MIME database tool is on the path).
    fs::create_directories(root / "bin");
    // PATH will hold this folder alone, so the MIME database step can still run and the missing
    // xdg-mime is the failure that surfaces. The data folder was put back first, or its error
    // would come up again.
    fs::create_symlink("/usr/bin/update-mime-database", root / "bin/update-mime-database");
    set("PATH", root / "bin");
    failure = bind(shortcut());
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "xdg-mime is not installed");
}

TEST_F(BindShortcut, AnInstalledProgramWritesNothingIntoTheHome) {
    // The system data folder as the package leaves it: the entry running this program, the MIME
    // package and the desktop database that lists the entry's types.
    using namespace tovi::keystore;
    fs::create_directories(root / "system/applications");
    fs::create_directories(root / "system/mime/packages");
    std::ofstream(root / "system/applications" / desktopId) << *desktopEntry(fs::read_symlink("/proc/self/exe").string());
    std::ofstream(root / "system/mime/packages" / mimePackageName) << mimePackage();
    // This builds mimeinfo.cache from the entry's MimeType line. With an empty config folder, that
    // cache is what lets xdg-mime find a default at all.
    const auto database = runChild({"update-desktop-database", (root / "system/applications").string()}, std::chrono::seconds(20));
    ASSERT_EQ(database.exitCode, 0) << database.errors;

    EXPECT_EQ(bind(shortcut()), std::nullopt);
    EXPECT_EQ(defaultFor("x-scheme-handler/velnortovi"), "app.velnor.tovi.remote.desktop");
    EXPECT_EQ(defaultFor("application/x-velnortovi"), "app.velnor.tovi.remote.desktop");
    EXPECT_FALSE(fs::exists(root / "data"));
    EXPECT_TRUE(fs::is_empty(root / "config"));

    // Another opener chosen by the person: only that choice changes.
    std::ofstream(root / "config/mimeapps.list") << "[Default Applications]\n"
                                                    "x-scheme-handler/velnortovi=other.desktop\n";
    // Just the link type was given to another opener. Winning it back is a matter for the config
    // folder, so the data folder must still be absent afterwards.
    EXPECT_EQ(bind(shortcut()), std::nullopt);
    EXPECT_EQ(defaultFor("x-scheme-handler/velnortovi"), "app.velnor.tovi.remote.desktop");
    EXPECT_FALSE(fs::exists(root / "data"));
}
