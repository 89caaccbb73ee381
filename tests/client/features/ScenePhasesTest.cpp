// The program's scene phase from Qt's application state and its windows' visibility: the rule
// as a table, and the reports of a watched window on the offscreen platform (changes only).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include <vector>

#include "ScenePhases.h"

namespace tovi {
namespace {

TEST(ScenePhaseRule, FocusMakesActiveAShownWindowInactiveAndNoShownWindowBackground) {
    struct Case {
        Qt::ApplicationState state;
        bool shown;
        ScenePhase phase;
    };
    // Visibility outranks focus: an active application without a shown window is in the
    // background. Hidden and suspended outrank visibility in turn, so a shown window does not help
    // there.
    for (const Case& c : std::vector<Case>{{Qt::ApplicationActive, true, ScenePhase::active},
                                           {Qt::ApplicationInactive, true, ScenePhase::inactive},
                                           {Qt::ApplicationActive, false, ScenePhase::background},
                                           {Qt::ApplicationInactive, false, ScenePhase::background},
                                           {Qt::ApplicationHidden, true, ScenePhase::background},
                                           {Qt::ApplicationSuspended, true, ScenePhase::background}})
        EXPECT_EQ(ScenePhases::phaseOf(c.state, c.shown), c.phase) << c.state << " " << c.shown;
    // A minimized window counts as not shown, which is what sends the program to the background in
    // the next test.
    EXPECT_FALSE(ScenePhases::shown(QWindow::Minimized));
    EXPECT_FALSE(ScenePhases::shown(QWindow::Hidden));
    EXPECT_TRUE(ScenePhases::shown(QWindow::Windowed));
    EXPECT_TRUE(ScenePhases::shown(QWindow::FullScreen));
}

TEST(ScenePhaseReports, OnlyChangesAreReportedInOrder) {
    // Qt picks its platform when the application object is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "features_ScenePhasesTest";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    ScenePhases phases;
    std::vector<ScenePhase> reported;
    // Connected before watch(), so a report made for the first phase would be caught by the
    // emptiness check below.
    QObject::connect(&phases, &ScenePhases::phaseChanged, [&](ScenePhase phase) { reported.push_back(phase); });
    QWindow window;
    window.show();
    phases.watch(&window);
    const auto first = phases.phase();
    ASSERT_TRUE(first);
    // Whether the window has focus depends on the platform, so both active and inactive are
    // accepted.
    EXPECT_NE(*first, ScenePhase::background);
    EXPECT_TRUE(reported.empty()) << "the first phase is not a change";

    window.showMinimized();
    QCoreApplication::processEvents();
    window.showNormal();
    QCoreApplication::processEvents();
    // Restoring may pass through inactive before active, giving three reports instead of two. The
    // checks therefore fix only the first two and forbid equal neighbours.
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported[0], ScenePhase::background);
    EXPECT_NE(reported[1], ScenePhase::background);
    for (std::size_t i = 1; i < reported.size(); ++i) EXPECT_NE(reported[i], reported[i - 1]) << "each change once";
}

} // namespace
} // namespace tovi
