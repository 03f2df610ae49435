// The tool windows and dialogs under a real window manager: the buttons of their title bars
// (under_window_manager.sh starts the display server and the manager).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <functional>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "TFormCoordsVRAM.h"
#include "TFormDebugger.h"
#include "TFormDisass.h"
#include "TFormEditTapeHeader.h"
#include "TFormTapeBrowser.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "common/ui/window_manager_test_support.h"

namespace {

// The main window, and the debugger in the screen's lower half.
class ToolWindowsUnderAWindowManager : public ::testing::Test {
protected:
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
            if (TFormDebugger* debugger = window_->DebuggerWindow())
                debugger->close();
            window_->close();
        }
    }

    ProgramFolder folder_{[](pugi::xml_node root) {
        SetScreen(root, "normal", 0, 0);
        AddDebuggerPlace(root, 300, 560);
    }};
    std::unique_ptr<TFormMain> window_;
};

struct ButtonsCase {
    const char* name;
    std::function<QWidget*(TFormMain&)> show;   // shows the window and gives it
    bool onlyClose;                              // else it can be minimised
};

class TitleBarButtons : public ToolWindowsUnderAWindowManager, public ::testing::WithParamInterface<ButtonsCase> {};

TEST_P(TitleBarButtons, AreThoseTheWindowAsksFor)
{
    QWidget* shown = GetParam().show(*window_);
    ASSERT_TRUE(shown);
    const std::vector<std::string> actions = ActionsOf(*shown);
    EXPECT_TRUE(Allows(actions, "CLOSE"));
    EXPECT_TRUE(Allows(actions, "MOVE"));
    EXPECT_EQ(Allows(actions, "MINIMIZE"), !GetParam().onlyClose);
    if (GetParam().onlyClose)
        for (const char* action : {"MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
            EXPECT_FALSE(Allows(actions, action)) << action;
    if (shown != window_.get())
        shown->hide();
}

TEST_F(ToolWindowsUnderAWindowManager, AMessageBoxHasOnlyTheCloseButton)
{
    const MessageBoxRunner scripted = SetMessageBoxRunner({});
    MessageBoxRequest request;
    request.icon = BoxIcon::Information;
    request.title = "About";
    request.text = "A short text";
    const std::vector<std::string> actions = ActionsOfModalBox([&] { ShowMessageBox(window_.get(), request); });
    SetMessageBoxRunner(scripted);
    EXPECT_TRUE(Allows(actions, "CLOSE"));
    for (const char* action : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
        EXPECT_FALSE(Allows(actions, action)) << action;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TitleBarButtons,
    ::testing::Values(ButtonsCase{"Debugger",
                                  [](TFormMain& main) -> QWidget* {
                                      main.MiDebuggerClick();
                                      return main.DebuggerWindow();
                                  },
                                  true},
                      ButtonsCase{"Disassembler",
                                  [](TFormMain& main) -> QWidget* {
                                      main.MiDebuggerClick();
                                      main.DebuggerWindow()->SbDisassClick();
                                      return FormDisass;
                                  },
                                  true},
                      ButtonsCase{"VramCoordinates",
                                  [](TFormMain& main) -> QWidget* {
                                      main.MiCoordsVRAM->trigger();
                                      return FormCoordsVRAM;
                                  },
                                  true},
                      ButtonsCase{"TapeHeaderEditor",
                                  [](TFormMain&) -> QWidget* {
                                      QWidget* dialog = &FormTapeBrowser->HeaderDialog();
                                      dialog->show();
                                      return dialog;
                                  },
                                  true},
                      ButtonsCase{"MainWindow", [](TFormMain& main) -> QWidget* { return &main; }, false}),
    [](const ::testing::TestParamInfo<ButtonsCase>& info) { return std::string(info.param.name); });

}  // namespace
