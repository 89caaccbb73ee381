/*
 * Checks how a command-line argument becomes a URL to open and which window such a URL then goes
 * to. The first test runs a table of arguments through fromArgument against a fixed folder; the
 * second has two windows record what one router gives them, across focus changes and a removal.
 */
#include <gtest/gtest.h>

#include "app/OpenedURL.h"
#include "app/OpenedURLRouter.h"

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
        // Relative files resolve against /home/u, so ../x/ leads to /home/x. A refused argument
        // gives no value and compares as "", and toString leaves spaces unencoded, as the table
        // expects.
        const auto url = OpenedURL::fromArgument(QString::fromUtf8(c.argument), QStringLiteral("/home/u"));
        EXPECT_EQ(url ? url->toString().toStdString() : std::string(), c.url) << c.argument;
    }
}

namespace {
struct Window : OpenedURLHandler {
    QList<QUrl> opened;
    void handleOpenURL(const QUrl& url) override { opened.push_back(url); }
};
} // namespace

TEST(OpenedURLRouter, TheFocusedWindowTakesEachURLAndEarlyOnesWaitForTheFirstWindow) {
    OpenedURLRouter router;
    const QUrl early(QStringLiteral("velnortovi://early")), later(QStringLiteral("velnortovi://later"));
    router.open(early);
    Window a, b;
    router.focus(&a);
    router.focus(&b);
    router.open(later);
    // The waiting URL went to a, focused first; focusing b did not deliver it again.
    EXPECT_EQ(a.opened, QList<QUrl>{early});
    EXPECT_EQ(b.opened, QList<QUrl>{later});
    router.focus(&a);
    router.open(later);
    router.remove(&a);
    router.open(early);
    EXPECT_EQ(a.opened, (QList<QUrl>{early, later}));
    EXPECT_EQ(b.opened, (QList<QUrl>{later, early}));
}
