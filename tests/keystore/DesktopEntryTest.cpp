// The desktop entry must run exactly this program, whatever its path holds.
#include "DesktopEntry.h"

#include <gtest/gtest.h>

using namespace tovi::keystore;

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
        EXPECT_EQ(execValue(c.path), c.exec);
    }
    EXPECT_FALSE(execValue("/tmp/new\nline"));
    EXPECT_FALSE(desktopEntry("/tmp/tab\there"));
}

TEST(DesktopEntry, ClaimsTheLinkAndShortcutTypes) {
    const auto entry = desktopEntry("/usr/bin/velnor-tovi-remote");
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("\nExec=\"/usr/bin/velnor-tovi-remote\" %U\n"), std::string::npos);
    EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/velnortovi;application/x-velnortovi;\n"), std::string::npos);
    EXPECT_NE(mimePackage().find("<glob pattern=\"*.velnortovi\"/>"), std::string::npos);
}
