/*
 * Checks how a command-line argument, together with the working folder, becomes the URL to open,
 * or none when it is an option, a foreign link or a file with another ending.
 */
#include <gtest/gtest.h>

#include "connect/store/OpenedURL.h"

using namespace tovi;

TEST(OpenedURL, ArgumentsNameLinksOrShortcutFiles) {
    struct Case {
        const char* argument;
        const char* url; // "" = not opened
    } cases[] = {
        {"velnortovi://pair?v=1&m=AB", "velnortovi://pair?v=1&m=AB"},
        {"VelnorTovi://pair", "velnortovi://pair"}, // schemes are case-blind
        {"Studio.velnortovi", "file:///home/u/Studio.velnortovi"},
        {"../x/Studio.VELNORTOVI", "file:///home/x/Studio.VELNORTOVI"},
        {"/abs/Velnor Tovi - Mini.velnortovi", "file:///abs/Velnor Tovi - Mini.velnortovi"},
        {"file:///abs/a.velnortovi", "file:///abs/a.velnortovi"},
        {"file:///abs/a.txt", ""},
        {"https://example.invalid/a.velnortovi", ""},
        {"--new-window", ""},
        {"", ""},
        {"notes.txt", ""},
    };
    for (const auto& c : cases) {
        // Relative paths are resolved against /home/u, so ../x leads to /home/x; the ending
        // matches in any case but keeps its spelling.
        const auto url = OpenedURL::fromArgument(QString::fromUtf8(c.argument), QStringLiteral("/home/u"));
        EXPECT_EQ(url ? url->toString().toStdString() : std::string(), c.url) << c.argument;
    }
}

