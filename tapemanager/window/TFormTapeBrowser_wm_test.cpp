// Tarnwick's windows under a real window manager: the buttons of their title bars
// (under_window_manager.sh starts the display server and the manager).

#include "TFormTapeBrowser.h"

#include <gtest/gtest.h>

#include <QAction>

#include <string>
#include <vector>

#include "TFormEditTapeHeader.h"
#include "fake_audio_backend.h"
#include "common/app_paths.h"
#include "common/ui/test_app.h"
#include "common/ui/window_manager_test_support.h"

namespace {

class TarnwickUnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        if (!UnderAWindowManager())
            GTEST_SKIP() << kNeedsAWindowManager;
        ReadVersionInfo();
        window_ = std::make_unique<TFormTapeBrowser>(backend_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    FakeAudioBackend backend_;
    std::unique_ptr<TFormTapeBrowser> window_;
};

TEST_F(TarnwickUnderAWindowManager, TheAboutBoxHasOnlyTheCloseButton)
{
    ExpectOnlyTheCloseButton(
        ActionsOfModalBox([this] { window_->findChild<QAction*>(QStringLiteral("MiAbout"))->trigger(); }));
}

TEST_F(TarnwickUnderAWindowManager, TheHeaderDialogHasOnlyTheCloseButton)
{
    QWidget& dialog = window_->HeaderDialog();
    dialog.show();
    ExpectOnlyTheCloseButton(ActionsOf(dialog));
    dialog.hide();
}

// The main window keeps its minimise button.
TEST_F(TarnwickUnderAWindowManager, TheWindowCanBeMinimised)
{
    EXPECT_TRUE(Allows(ActionsOf(*window_), "MINIMIZE"));
}

}  // namespace
