// The tool windows and dialogs under a real window manager: the buttons of their title bars,
// and where the debugger's side windows open (under_window_manager.sh starts the display
// server and the manager).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <functional>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "TFormCoordsVRAM.h"
#include "TFormDbgBreakpoint.h"
#include "TFormDbgFind.h"
#include "TFormDebugger.h"
#include "TFormDisass.h"
#include "TFormEditTapeHeader.h"
#include "TFormTapeBrowser.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "common/ui/window_manager_test_support.h"

namespace {

// Formats a rectangle as "x,y wxh" for the failure messages; a frame at 300,560 that is 200 wide
// and 150 high reads "300,560 200x150".
std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The main window from settings that put the debugger in the screen's lower half, with room
// above it for each of its side windows.
class ToolWindowsUnderAWindowManager : public ::testing::Test {
protected:
    // Skips before any window is made when no window manager runs, so TearDown then finds window_
    // null and closes nothing.
    void SetUp() override
    {
        TestApp();
        if (!UnderAWindowManager())
            GTEST_SKIP() << kNeedsAWindowManager;
        window_ = std::make_unique<TFormMain>(TestOptions(folder_));
        ASSERT_EQ(window_->StartStatus(), TFormMain::kStartOk);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        Settle(*window_);
    }
    void TearDown() override
    {
        if (window_) {
            // The debugger is closed only when the main window has one to give.
            if (TFormDebugger* debugger = window_->DebuggerWindow())
                debugger->close();
            window_->close();
        }
    }

    // Opens the debugger through the main window's menu handler and waits until it is exposed and
    // settled, so frames read afterwards are where the window manager put them. It uses EXPECT
    // because gtest's ASSERT works only in functions returning void.
    TFormDebugger& OpenDebugger()
    {
        window_->MiDebuggerClick();
        TFormDebugger* debugger = window_->DebuggerWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(debugger));
        Settle(*debugger);
        return *debugger;
    }

    // The main window sits at the corner and the debugger's frame at 300,560, which leaves up to
    // 560 pixels above the debugger for each side window.
    ProgramFolder folder_{[](pugi::xml_node root) {
        SetScreen(root, "normal", 0, 0);
        AddDebuggerPlace(root, 300, 560);
    }};
    std::unique_ptr<TFormMain> window_;
};

// kind picks the debugger's companion whose window is checked; open is the debugger's button
// handler that opens it, called through a member pointer.
struct CompanionCase {
    const char* name;
    DebuggerCompanion::Kind kind;
    void (TFormDebugger::*open)();
};

class DebuggerSideWindows : public ToolWindowsUnderAWindowManager,
                            public ::testing::WithParamInterface<CompanionCase> {};

// Its frame stands above the debugger's frame, left edges even, at its first opening and again
// after it was closed.
TEST_P(DebuggerSideWindows, OpenAboveTheDebuggerFromTheFirstTime)
{
    TFormDebugger& debugger = OpenDebugger();
    // The side window is taken once, before the loop, so both openings must show this same widget.
    QWidget* side = debugger.Companion(GetParam().kind)->CompanionWindow();
    for (int opening = 1; opening <= 2; ++opening) {
        (debugger.*GetParam().open)();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(side)) << "opening " << opening;
        Settle(*side);
        const QRect below = FrameOf(debugger), above = FrameOf(*side);
        // When the side frame is taller than the room above the debugger, the row stops here
        // instead of reporting a misplacement.
        ASSERT_GE(below.top(), above.height()) << "no room above the debugger";
        // QRect::bottom() is top + height - 1, so a 200-high frame at y 360 ends at 559 and meets
        // the debugger's frame at 560.
        EXPECT_EQ(above.bottom() + 1, below.top())
            << "opening " << opening << ": " << Text(above) << " over " << Text(below);
        EXPECT_EQ(above.left(), below.left()) << "opening " << opening;
        EXPECT_FALSE(above.intersects(below)) << "opening " << opening;
        // Hidden, then 200 ms pass before the second round, which checks the placement on
        // reopening after a close.
        side->hide();
        QTest::qWait(200);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebuggerSideWindows,
    ::testing::Values(CompanionCase{"Find", DebuggerCompanion::kFind, &TFormDebugger::SbFindClick},
                      CompanionCase{"Disassembler", DebuggerCompanion::kDisassembler, &TFormDebugger::SbDisassClick},
                      CompanionCase{"PeripheralState", DebuggerCompanion::kPeripheralState,
                                    &TFormDebugger::SbPerifStatClick},
                      CompanionCase{"SpecialBreakpoints", DebuggerCompanion::kSpecialBreakpoints,
                                    &TFormDebugger::SbSpecBpClick}),
    [](const ::testing::TestParamInfo<CompanionCase>& info) { return std::string(info.param.name); });

// show opens the window under test and returns it. onlyClose requires minimise and both maximise
// actions to be absent; when it is false, minimise must be offered and maximise is not checked.
struct ButtonsCase {
    const char* name;
    std::function<QWidget*(TFormMain&)> show;   // shows the window and gives it
    bool onlyClose;                              // else it can be minimised
};

class TitleBarButtons : public ToolWindowsUnderAWindowManager, public ::testing::WithParamInterface<ButtonsCase> {};

TEST_P(TitleBarButtons, AreThoseTheWindowAsksFor)
{
    // A null window stops the row before any property is read.
    QWidget* shown = GetParam().show(*window_);
    ASSERT_TRUE(shown);
    const std::vector<std::string> actions = ActionsOf(*shown);
    EXPECT_TRUE(Allows(actions, "CLOSE"));
    EXPECT_TRUE(Allows(actions, "MOVE"));
    EXPECT_EQ(Allows(actions, "MINIMIZE"), !GetParam().onlyClose);
    if (GetParam().onlyClose)
        for (const char* action : {"MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
            EXPECT_FALSE(Allows(actions, action)) << action;
    // Only the tool windows are hidden here; the main window is left to TearDown.
    if (shown != window_.get())
        shown->hide();
}

TEST_F(ToolWindowsUnderAWindowManager, AMessageBoxHasOnlyTheCloseButton)
{
    // The scripted runner is swapped for an empty one and restored right after the box is gone,
    // before any expectation runs.
    const MessageBoxRunner scripted = SetMessageBoxRunner({});
    MessageBoxRequest request;
    request.icon = BoxIcon::Information;
    request.title = "About";
    request.text = "A short text";
    // The actions are read from the modal box that this callable opens on the main window.
    const std::vector<std::string> actions = ActionsOfModalBox([&] { ShowMessageBox(window_.get(), request); });
    SetMessageBoxRunner(scripted);
    ExpectOnlyTheCloseButton(actions);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TitleBarButtons,
    ::testing::Values(ButtonsCase{"Debugger",
                                  [](TFormMain& main) -> QWidget* {
                                      // Every row except TapeHeaderEditor, VramCoordinates and
                                      // MainWindow opens the debugger first, because the side
                                      // windows are reached through its buttons.
                                      main.MiDebuggerClick();
                                      return main.DebuggerWindow();
                                  },
                                  true},
                      ButtonsCase{"FindWindow",
                                  [](TFormMain& main) -> QWidget* {
                                      main.MiDebuggerClick();
                                      main.DebuggerWindow()->SbFindClick();
                                      return main.DebuggerWindow()->FindWindow();
                                  },
                                  true},
                      ButtonsCase{"SpecialBreakpoints",
                                  [](TFormMain& main) -> QWidget* {
                                      main.MiDebuggerClick();
                                      main.DebuggerWindow()->SbSpecBpClick();
                                      return main.DebuggerWindow()->BreakpointWindow();
                                  },
                                  true},
                      ButtonsCase{"Disassembler",
                                  [](TFormMain& main) -> QWidget* {
                                      main.MiDebuggerClick();
                                      main.DebuggerWindow()->SbDisassClick();
                                      // The disassembler is taken from the global FormDisass, not
                                      // asked of the debugger.
                                      return FormDisass;
                                  },
                                  true},
                      ButtonsCase{"VramCoordinates",
                                  [](TFormMain& main) -> QWidget* {
                                      // The coordinates window opens through the main window's
                                      // menu action and is read from the global FormCoordsVRAM.
                                      main.MiCoordsVRAM->trigger();
                                      return FormCoordsVRAM;
                                  },
                                  true},
                      ButtonsCase{"TapeHeaderEditor",
                                  [](TFormMain&) -> QWidget* {
                                      // The header editor belongs to the global tape browser, so
                                      // this row ignores the main window and shows the dialog
                                      // directly.
                                      QWidget* dialog = &FormTapeBrowser->HeaderDialog();
                                      dialog->show();
                                      return dialog;
                                  },
                                  true},
                      ButtonsCase{"MainWindow", [](TFormMain& main) -> QWidget* { return &main; }, false}),
    [](const ::testing::TestParamInfo<ButtonsCase>& info) { return std::string(info.param.name); });

}  // namespace
