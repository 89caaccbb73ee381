/*
 * Opens URLs on one router while two windows are focused and removed, and checks each window's
 * record: the URL opened before any window was focused goes once, to the first one focused.
 */
#include <gtest/gtest.h>

#include "app/OpenedURLRouter.h"

using namespace tovi;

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
    EXPECT_EQ(a.opened, QList<QUrl>{early});
    EXPECT_EQ(b.opened, QList<QUrl>{later});
    router.focus(&a);
    router.open(later);
    router.remove(&a);
    // Nothing is focused after the removal, so b must take over by itself.
    router.open(early);
    EXPECT_EQ(a.opened, (QList<QUrl>{early, later}));
    EXPECT_EQ(b.opened, (QList<QUrl>{later, early}));
}
