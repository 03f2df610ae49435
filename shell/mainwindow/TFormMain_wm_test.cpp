// The main window under a real window manager, where a window has a frame that comes and goes
// with full screen (under_window_manager.sh starts the display server and the manager).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "MainWindowTestSupport.h"
#include "Runtime.h"
#include "common/ui/test_app.h"

namespace {

bool UnderAWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && qEnvironmentVariableIsSet("ZV_WINDOW_MANAGER");
}

// Lets the window manager finish: the window framed (or, in full screen, covering the screen)
// and its place unchanged for a while.
void Settle(QWidget& window)
{
    QElapsedTimer clock;
    clock.start();
    QPoint last(-99999, -99999);
    int steady = 0;
    while (clock.elapsed() < 5000 && steady < 4) {
        QTest::qWait(100);
        const bool framed = window.isFullScreen() || window.frameGeometry().topLeft() != window.geometry().topLeft();
        steady = framed && window.pos() == last ? steady + 1 : 0;
        last = window.pos();
    }
}

TEST(FullScreenUnderAWindowManager, RoundTripsLeaveTheWindowWhereItWas)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << "needs an X display with a window manager: the test's CTest entry starts Xvfb and openbox "
                        "when both are installed";
    ProgramFolder folder([](pugi::xml_node root) {
        pugi::xml_node screen = root.child("Screen");
        screen.attribute("size") = "normal";
        screen.attribute("x") = "100";
        screen.attribute("y") = "60";
    });
    TFormMain window(TestOptions(folder));
    ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
    window.CreateToolWindows();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle(window);
    const QPoint place = window.pos();
    for (int trip = 1; trip <= 5; ++trip) {
        window.MiSizeFull->trigger();
        Settle(window);
        ASSERT_TRUE(window.isFullScreen()) << trip;
        window.MiSizeFull->trigger();
        Settle(window);
        ASSERT_FALSE(window.isFullScreen()) << trip;
        EXPECT_EQ(window.pos(), place) << "after round trip " << trip;
    }
}

}  // namespace
