// The main window and the debugger under a real window manager, where a window has a frame that
// comes and goes with full screen (under_window_manager.sh starts the display server and the
// manager).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMargins>
#include <QProcess>
#include <QScreen>

#include <ostream>

#include "KeyboardTestSupport.h"
#include "MainWindowTestSupport.h"
#include "Runtime.h"
#include "ScreenPMD85.h"
#include "TFormDebugger.h"
#include "TFormKeyMap.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "common/ui/window_manager_test_support.h"
#include "settings/logic/model_index.h"

#include <memory>
#include <string>
#include <vector>

// Places read as x,y in the test's messages.
static void PrintTo(const QPoint& point, std::ostream* os) { *os << point.x() << "," << point.y(); }
static void PrintTo(const QMargins& m, std::ostream* os)
{
    *os << m.left() << "," << m.top() << "," << m.right() << "," << m.bottom();
}

namespace {

// The main window's place as the settings file keeps it.
QPoint SavedPlace(const ProgramFolder& folder)
{
    const pugi::xml_document saved = folder.Saved();
    const pugi::xml_node screen = saved.child("Zoravex").child("Screen");
    return {screen.attribute("x").as_int(), screen.attribute("y").as_int()};
}

TEST(FullScreenUnderAWindowManager, RoundTripsLeaveTheWindowWhereItWas)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    ProgramFolder folder([](pugi::xml_node root) { SetScreen(root, "normal", 100, 60); });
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

// The frame's extents around the window: the title bar and the borders.
QMargins ExtentsOf(const QWidget& window)
{
    const QRect frame = FrameOf(window), client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The main window shown from the settings and settled, then moved as the user would move it.
void ShowAndMove(TFormMain& window, QPoint to)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle(window);
    window.move(to);
    Settle(window);
    ASSERT_EQ(FrameOf(window).topLeft(), to);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

void Zoom(TFormMain& window, int size)
{
    QTest::keyClick(&window, Qt::Key(Qt::Key_1 + size), Qt::AltModifier);
    Settle(window);
}

// A window size keeps the window where the user moved it, and its frame as it was drawn.
TEST(ZoomUnderAWindowManager, AMovedWindowKeepsItsFramesPlaceAndExtentsThroughTheSizes)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    ProgramFolder folder([](pugi::xml_node root) { SetScreen(root, "double", 40, 30); });
    TFormMain window(TestOptions(folder));
    ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
    const QPoint moved(150, 40);
    ShowAndMove(window, moved);
    const QMargins extents = ExtentsOf(window);
    for (const int size : {ScreenPMD85::kSize100, ScreenPMD85::kSize200, ScreenPMD85::kSize300, ScreenPMD85::kSize200,
                           ScreenPMD85::kSize100}) {
        Zoom(window, size);
        ASSERT_EQ(window.GetRuntime().GetMachine().screen->DisplayMode(), size);
        EXPECT_EQ(FrameOf(window).topLeft(), moved) << "at size " << size;
        EXPECT_EQ(ExtentsOf(window), extents) << "at size " << size;
    }
    window.close();
    EXPECT_EQ(SavedPlace(folder), moved);
}

// Near the screen's corner a larger window moves only as far as its frame must to stand whole
// on the screen; a smaller size takes it back to the place the user chose, which the settings
// keep: where the user put it before, or moved it to after such a fit.
struct ZoomBackCase {
    const char* name;
    QPoint moveAfterTheFit;   // none: the user leaves the window where the fit put it
};

void PrintTo(const ZoomBackCase& c, std::ostream* os) { *os << c.name; }

class ZoomBackUnderAWindowManager : public ::testing::TestWithParam<ZoomBackCase> {};

TEST_P(ZoomBackUnderAWindowManager, ReturnsTheWindowToTheUsersPlace)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    const ZoomBackCase& c = GetParam();
    ProgramFolder folder([](pugi::xml_node root) { SetScreen(root, "normal", 40, 30); });
    TFormMain window(TestOptions(folder));
    ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPoint usersPlace = screen.center();
    ShowAndMove(window, usersPlace);
    Zoom(window, ScreenPMD85::kSize300);
    ASSERT_EQ(window.GetRuntime().GetMachine().screen->DisplayMode(), ScreenPMD85::kSize300);
    EXPECT_EQ(FrameOf(window).bottomRight(), screen.bottomRight());
    if (!c.moveAfterTheFit.isNull()) {
        usersPlace = FrameOf(window).topLeft() + c.moveAfterTheFit;
        window.move(usersPlace);
        Settle(window);
        ASSERT_EQ(FrameOf(window).topLeft(), usersPlace);
    }
    Zoom(window, ScreenPMD85::kSize100);
    EXPECT_EQ(FrameOf(window).topLeft(), usersPlace);
    Zoom(window, ScreenPMD85::kSize300);
    window.close();
    EXPECT_EQ(SavedPlace(folder), usersPlace);
}

INSTANTIATE_TEST_SUITE_P(Moves, ZoomBackUnderAWindowManager,
                         ::testing::Values(ZoomBackCase{"LeftWhereTheFitPutIt", {}},
                                           ZoomBackCase{"MovedAfterTheFit", {-20, -10}}),
                         [](const ::testing::TestParamInfo<ZoomBackCase>& info) { return std::string(info.param.name); });

// The keys after Alt alone, as in the offscreen tests' table, where a window manager moves the
// activation to a command's box and gives it back only some time after the box is gone.
class ShortcutsAfterAltAloneUnderAWindowManager : public ::testing::TestWithParam<ShortcutAfterAlt> {
protected:
    void SetUp() override
    {
        TestApp();
        if (!UnderAWindowManager())
            GTEST_SKIP() << kNeedsAWindowManager;
        scripted_ = SetMessageBoxRunner([](QWidget*, const MessageBoxRequest&) { return BoxResult::Ok; });
        window_ = std::make_unique<TFormMain>(TestOptions(folder_));
        ASSERT_EQ(window_->StartStatus(), TFormMain::kStartOk);
        window_->CreateToolWindows();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        Settle(*window_);
    }
    void TearDown() override
    {
        if (!window_)
            return;
        window_->close();
        window_.reset();
        SetMessageBoxRunner(scripted_);
    }

    ProgramFolder folder_{[](pugi::xml_node root) { SetScreen(root, "normal", 40, 30); }};
    std::unique_ptr<TFormMain> window_;
    MessageBoxRunner scripted_;
};

TEST_P(ShortcutsAfterAltAloneUnderAWindowManager, RunTheItemAndGiveTheKeyboardBackToTheMachine)
{
    ExpectTheMachineGetsTheKeysAfter(GetParam(), *window_, folder_.dir);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ShortcutsAfterAltAloneUnderAWindowManager,
    ::testing::Values(ShortcutAfterAlt{"Pause", Qt::Key_Pause, Qt::NoModifier, &TFormMain::MiPaused},
                      // "End of the action recording", answered Yes.
                      ShortcutAfterAlt{"AltPauseWhileRecording", Qt::Key_Pause, Qt::AltModifier,
                                       &TFormMain::MiStopPrc, true, true},
                      ShortcutAfterAlt{"AltQWithoutTheCoordinatesWindow", Qt::Key_Q, Qt::AltModifier, nullptr}),
    ShortcutAfterAltName);

// The keyboard map has the small title bar with only the close button, and stays on top.
TEST(KeyboardMapUnderAWindowManager, HasATitleBarWithOnlyTheCloseButton)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    ProgramFolder folder;
    TFormMain window(TestOptions(folder));
    ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int showing = 1; showing <= 2; ++showing) {
        window.MiKeyboard->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FormKeyMap));
        Settle(*FormKeyMap);
        const std::vector<std::string> actions = AllowedActions(*FormKeyMap);
        EXPECT_TRUE(Allows(actions, "CLOSE")) << "showing " << showing;
        EXPECT_TRUE(Allows(actions, "MOVE")) << "showing " << showing;
        for (const char* action : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "FULLSCREEN", "RESIZE"})
            EXPECT_FALSE(Allows(actions, action)) << action << ", showing " << showing;
        const std::vector<uint32_t> extents = WindowProperty(*FormKeyMap, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        ASSERT_EQ(extents.size(), 4u);
        EXPECT_GT(extents[2], 0u) << "no title bar";
        EXPECT_TRUE(FormKeyMap->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        FormKeyMap->close();
        QTest::qWait(200);
    }
}

}  // namespace

namespace {

// Closed and started again, each window comes back with its frame where it was, also where
// starts are slow.
TEST(WindowPlacesUnderAWindowManager, FiveStartsLeaveTheMainWindowAndTheDebuggerWhereTheyWere)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    const QPoint mainPlace(199, 130), debuggerPlace(420, 300);
    ProgramFolder folder([&](pugi::xml_node root) {
        SetScreen(root, "normal", mainPlace.x(), mainPlace.y());
        AddDebuggerPlace(root, debuggerPlace.x(), debuggerPlace.y());
    });
    for (int start = 1; start <= 5; ++start) {
        TFormMain window(TestOptions(folder));
        ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        Settle(window);
        EXPECT_EQ(FrameOf(window).topLeft(), mainPlace) << "start " << start;

        window.MiDebuggerClick();
        TFormDebugger* debugger = window.DebuggerWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(debugger));
        Settle(*debugger);
        EXPECT_EQ(FrameOf(*debugger).topLeft(), debuggerPlace) << "start " << start;

        debugger->close();
        window.close();
    }
    const pugi::xml_document document = folder.Saved();
    const pugi::xml_node saved = document.child("Zoravex");
    EXPECT_EQ(SavedPlace(folder), mainPlace);
    EXPECT_EQ(saved.child("Debugger").attribute("x").as_int(), debuggerPlace.x());
    EXPECT_EQ(saved.child("Debugger").attribute("y").as_int(), debuggerPlace.y());
}

// As the settings ship (the Consul 2717 at 300 % at the screen's corner, no monitor ROM chosen)
// the main window's whole frame, title bar too, is on the screen at every start, and the
// settings keep that place. The emulation runs as in the program: its first frames give the
// Consul's wider picture.
TEST(WindowPlacesUnderAWindowManager, TheShippedSettingsShowTheTitleBarAtEveryStart)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    // "Monitor ROM not chosen", answered with OK.
    const MessageBoxRunner previous = SetMessageBoxRunner([](QWidget*, const MessageBoxRequest&) { return BoxResult::Ok; });
    ProgramFolder folder{ProgramFolder::AsShipped{}};
    StartOptions options = TestOptions(folder);
    options.runEmulationThread = true;
    for (int start = 1; start <= 3; ++start) {
        TFormMain window(options);
        ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        Settle(window);
        ASSERT_EQ(window.GetRuntime().GetMachine().model, kModelConsul2717);
        ASSERT_EQ(window.GetRuntime().GetMachine().screen->DisplayMode(), ScreenPMD85::kSize300);
        const QRect frame = FrameOf(window);
        EXPECT_NE(frame, window.geometry()) << "the window manager drew no frame";
        EXPECT_GE(frame.top(), 0) << "start " << start;
        EXPECT_TRUE(window.screen()->geometry().contains(frame))
            << "start " << start << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        window.close();
        EXPECT_EQ(SavedPlace(folder), frame.topLeft()) << "start " << start;
    }
    SetMessageBoxRunner(previous);
}

// Stored at the screen's corner, as it ships, the debugger's title bar is on the screen.
TEST(WindowPlacesUnderAWindowManager, ADebuggerStoredAtTheCornerOpensWithItsWholeFrameOnTheScreen)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    ProgramFolder folder([](pugi::xml_node root) {
        SetScreen(root, "normal", 0, 0);
        AddDebuggerPlace(root, 0, 0);
    });
    TFormMain window(TestOptions(folder));
    ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.MiDebuggerClick();
    TFormDebugger* debugger = window.DebuggerWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(debugger));
    Settle(*debugger);
    const QRect frame = FrameOf(*debugger);
    EXPECT_NE(frame, debugger->geometry()) << "the window manager drew no frame";
    EXPECT_TRUE(debugger->screen()->geometry().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.topLeft(), QPoint(0, 0));
}

// A desktop at 125 %: 300 % would be taller than the screen, so the window takes 200 %, at the
// start and when 300 % is chosen again; the settings keep the user's choice. Qt reads the scale
// when it starts, so this runs in a process of its own.
TEST(WindowPlacesUnderAWindowManager, AtAQuarterMoreScaleTheMainWindowFitsTheScreen)
{
    TestApp();
    if (!UnderAWindowManager())
        GTEST_SKIP() << kNeedsAWindowManager;
    if (!qEnvironmentVariableIsSet("ZV_SCALED_DESKTOP")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZV_SCALED_DESKTOP"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.25"));
        // The run's report is this process's: the one row's run writes none of its own.
        environment.remove(QStringLiteral("GTEST_OUTPUT"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                                 QLatin1String(test->name()))});
        ASSERT_TRUE(child.waitForFinished(300000)) << "the scaled run did not end";
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
        return;
    }
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.25);
    ProgramFolder folder([](pugi::xml_node root) { SetScreen(root, "triple", 40, 30); });
    TFormMain window(TestOptions(folder));
    ASSERT_EQ(window.StartStatus(), TFormMain::kStartOk);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle(window);
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(FrameOf(window))) << FrameOf(window).height() << " of " << available.height();
    EXPECT_EQ(window.GetRuntime().GetMachine().screen->DisplayMode(), ScreenPMD85::kSize200);
    EXPECT_TRUE(window.MiSize200->isChecked());
    EXPECT_FALSE(window.MiSize300->isChecked());
    // Where the settings keep it.
    EXPECT_EQ(FrameOf(window).topLeft(), QPoint(40, 30));

    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_3, Qt::AltModifier);
    Settle(window);
    EXPECT_TRUE(available.contains(FrameOf(window))) << FrameOf(window).height() << " of " << available.height();
    EXPECT_EQ(window.GetRuntime().GetMachine().screen->DisplayMode(), ScreenPMD85::kSize200);
    EXPECT_TRUE(window.MiSize200->isChecked());
    EXPECT_FALSE(window.MiSize300->isChecked());

    window.close();
    const pugi::xml_document saved = folder.Saved();
    EXPECT_STREQ(saved.child("Zoravex").child("Screen").attribute("size").value(), "triple");
}

}  // namespace
