// The desktop entry must run exactly this program, whatever its path holds; an installed one is
// recognised as the system's.
#include "DesktopEntry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

using namespace tovi::keystore;

// Each pair is a path and the exact text expected after "Exec=". Quote, dollar and backtick get
// one backslash. A backslash is escaped twice, once for the quoting and once for the entry's
// string format, so one becomes four. A percent sign is doubled, or the "%u" in "/tmp/100%u" would
// be read as a field code.
TEST(DesktopEntry, ExecQuotesThePathAndEscapesReservedCharacters) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/velnor-tovi-remote", "\"/usr/bin/velnor-tovi-remote\""},
        {"/opt/My Apps/tovi", "\"/opt/My Apps/tovi\""},
        {"/tmp/a\"b$c`d", "\"/tmp/a\\\"b\\$c\\`d\""},
        {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\""},
        {"/tmp/100%u", "\"/tmp/100%%u\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty result never equals a string, so a path that is wrongly refused fails here too.
        EXPECT_EQ(execValue(c.path), c.exec);
    }
    // A newline in the path would end the Exec line and start another key in the file. execValue
    // answers such a path with nothing, and desktopEntry passes the refusal on, here for a tab.
    EXPECT_FALSE(execValue("/tmp/new\nline"));
    EXPECT_FALSE(desktopEntry("/tmp/tab\there"));
}

TEST(DesktopEntry, ClaimsTheLinkAndShortcutTypes) {
    const auto entry = desktopEntry("/usr/bin/velnor-tovi-remote");
    ASSERT_TRUE(entry);
    // The newlines on both sides of the searched text make it match a whole line, not a part of a
    // longer one.
    EXPECT_NE(entry->find("\nExec=\"/usr/bin/velnor-tovi-remote\" %U\n"), std::string::npos);
    EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/velnortovi;application/x-velnortovi;\n"), std::string::npos);
    EXPECT_NE(mimePackage().find("<glob pattern=\"*.velnortovi\"/>"), std::string::npos);
}

TEST(DesktopEntry, ExecProgramReadsBackWhatExecValueWrote) {
    for (const char* path : {"/usr/bin/velnor-tovi-remote", "/opt/My Apps/tovi", "/tmp/a\"b$c`d", "/tmp/back\\slash",
                             "/tmp/100%u"}) {
        SCOPED_TRACE(path);
        // The added " %U" shows that reading stops at the closing quote: "/tmp/100%%u" in quotes
        // followed by %U must give back /tmp/100%u.
        EXPECT_EQ(execProgram(*execValue(path) + " %U"), path);
    }
    EXPECT_EQ(execProgram("velnor-tovi-remote %U"), "velnor-tovi-remote");
    EXPECT_EQ(execProgram("  /usr/bin/tovi"), "/usr/bin/tovi");
    // In an entry's string format \s stands for a space. It is decoded before the line is split,
    // so an unquoted program name ends there.
    EXPECT_EQ(execProgram("/opt/My\\sApps/tovi %U"), "/opt/My");
    // In turn: nothing, blanks only, a quote that is never closed, an empty quoted name, and a
    // quote in the middle of an unquoted word.
    for (const char* malformed : {"", "   ", "\"/usr/bin/tovi %U", "\"\" %U", "a\"b %U"}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(execProgram(malformed));
    }
}

TEST(DesktopEntry, ThePackagedEntryRunsTheProgramByNameWithItsIcon) {
    const auto entry = installedDesktopEntry();
    // The packaged entry has a bare name that the launcher looks up on the search path, unlike
    // desktopEntry, which writes a quoted full path.
    EXPECT_NE(entry.find("\nExec=velnor-tovi-remote %U\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=app.velnor.tovi.remote\n"), std::string::npos);
    EXPECT_NE(entry.find("\nCategories=Network;RemoteAccess;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/velnortovi;application/x-velnortovi;\n"), std::string::npos);
}

TEST(DesktopEntry, SystemDataFoldersFollowTheEnvironment) {
    using Folders = std::vector<std::filesystem::path>;
    EXPECT_EQ(systemDataFolders(nullptr), (Folders{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(systemDataFolders(""), (Folders{"/usr/local/share", "/usr/share"}));
    // The relative entry and the empty one between the two colons are dropped. The order is kept,
    // and so is the trailing slash, since paths with and without it compare as different.
    EXPECT_EQ(systemDataFolders("relative:/opt/a/share::/usr/share/"), (Folders{"/opt/a/share", "/usr/share/"}));
}

namespace {

namespace fs = std::filesystem;

// Two system data folders and a bin folder in a throw-away root.
class SystemFolders : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovi-entry.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Only "second" gets a MIME package folder, and "bin" and "other" each receive a program
        // of the same name, so the tests can tell a match by path from a match by name.
        for (const char* folder : {"first/applications", "second/applications", "second/mime/packages", "bin", "other"})
            fs::create_directories(root / folder);
        for (const fs::path& program : {root / "bin" / programName, root / "other" / programName}) {
            std::ofstream(program) << "#!/bin/sh\n";
            // The execute bit makes the stub count as a program when a bare name is looked up.
            fs::permissions(program, fs::perms::owner_all);
        }
    }
    void TearDown() override { fs::remove_all(root); }
    void entry(const char* folder, const std::string& exec) const {
        // Opening the stream truncates the file, so a second call for the same folder replaces its
        // entry.
        std::ofstream(root / folder / "applications" / desktopId) << "[Desktop Entry]\nType=Application\nExec=" << exec << "\n";
    }
    bool provided(const fs::path& program) const {
        // Order matters in both lists: "first" comes before "second" among the data folders, and
        // "other" before "bin" on the search path.
        return providedBySystem({root / "first", root / "second"}, program, (root / "other").string() + ":" + (root / "bin").string());
    }
    fs::path root;
};

}  // namespace

TEST_F(SystemFolders, AnEntryRunningThisProgramAndThePackageAreEnough) {
    std::ofstream(root / "second/mime/packages" / mimePackageName) << mimePackage();
    const fs::path installed = root / "bin" / programName;
    EXPECT_FALSE(provided(installed)) << "no entry yet";

    entry("second", *execValue(installed.string()) + " %U");
    EXPECT_TRUE(provided(installed));
    // The file name matches but the path does not, so the comparison has to be on the whole path.
    EXPECT_FALSE(provided(root / "build/client/app/program" / programName)) << "a build-tree program writes its own";

    // A bare name is the first of that name on the search path, as a launcher finds it.
    entry("second", std::string(programName) + " %U");
    EXPECT_FALSE(provided(installed));
    EXPECT_TRUE(provided(root / "other" / programName));

    // The first folder's entry shadows the second's.
    entry("second", *execValue(installed.string()) + " %U");
    // Both folders now hold an entry with the same id. The second would match, but the first one
    // found decides, and it runs something else.
    entry("first", "/usr/bin/true %U");
    EXPECT_FALSE(provided(installed));
    // With the shadowing entry gone, the missing package is the sole reason for the last refusal.
    fs::remove(root / "first/applications" / desktopId);

    // Without the MIME package the shortcut files would have no type.
    fs::remove(root / "second/mime/packages" / mimePackageName);
    EXPECT_FALSE(provided(installed));
}
