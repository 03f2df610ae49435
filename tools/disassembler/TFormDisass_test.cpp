// The disassembler window opened directly and as the debugger's companion: the fields in
// either radix, adding and deleting areas, the output from the debugger's machine.

#include "TFormDisass.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include "common/ui/lazy_list_model.h"

#include <memory>

#include "DebuggerTestSupport.h"
#include "TFormDebugger.h"
#include "common/app_paths.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/list_view_test_support.h"
#include "common/ui/number_edit.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"

namespace {

// Each test gets a fresh window with message boxes and file dialogs replaced. Every box shown
// appends "info" or "warning" to boxes. Each file dialog takes the next path from answers, or
// counts as cancelled when none is left.
class DisassWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // The previous runners are kept and put back in TearDown, after the window is gone.
        previousBoxes = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& r) {
            boxes.push_back(r.icon == BoxIcon::Information ? "info" : "warning");
            return BoxResult::Ok;
        });
        previousDialogs = SetFileDialogRunner([this](QWidget*, FileDialogRequest&, QString& chosen) {
            if (answers.empty())
                return false;
            chosen = QString::fromStdString(answers.front());
            answers.erase(answers.begin());
            return true;
        });
        form = std::make_unique<TFormDisass>();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the replaced runners are still in place.
        form.reset();
        SetMessageBoxRunner(previousBoxes);
        SetFileDialogRunner(previousDialogs);
    }

    static QString Text(const QLineEdit* edit) { return edit->displayText(); }
    // The texts go straight into the fields, so they must be in the current radix: "#8000" in
    // hexadecimal, "16384" in decimal.
    void Fill(const char* from, const char* to, const char* offset, int type)
    {
        form->MeFrom->setText(QString::fromLatin1(from));
        form->MeTo->setText(QString::fromLatin1(to));
        form->MeOffset->setText(QString::fromLatin1(offset));
        form->CbAs->setCurrentIndex(type);
    }

    TempDir dir;
    std::unique_ptr<TFormDisass> form;
    std::vector<std::string> boxes;
    std::vector<std::string> answers;
    MessageBoxRunner previousBoxes;
    FileDialogRunner previousDialogs;
};

TEST_F(DisassWindow, TheRadixSwitchReadsTheFieldsInTheOldOne)
{
    // The window starts in hexadecimal. SetRadix(true) reads the hexadecimal texts and shows them
    // as decimal, with the decimal word mask.
    Fill("#8000", "#80FF", "#0000", kAreaCode);
    form->SetRadix(true);
    EXPECT_EQ(Text(form->MeFrom), QStringLiteral("32768"));
    EXPECT_EQ(Text(form->MeTo), QStringLiteral("33023"));
    EXPECT_EQ(Text(form->MeOffset), QStringLiteral("00000"));
    EXPECT_EQ(form->MeFrom->inputMask(), NumberEdit::Mask(NumberWidth::Word, false));
    // A field that holds no word comes back as FFFFh, also when the radix stays.
    form->MeTo->setText(QStringLiteral("70000"));
    form->SetRadix(true);
    EXPECT_EQ(Text(form->MeTo), QStringLiteral("65535"));
    // Switching back to hexadecimal shows the FFFFh replacement as "#FFFF".
    form->MeTo->setText(QStringLiteral("70000"));
    form->SetRadix(false);
    EXPECT_EQ(Text(form->MeFrom), QStringLiteral("#8000"));
    EXPECT_EQ(Text(form->MeTo), QStringLiteral("#FFFF"));
}

TEST_F(DisassWindow, AddingPlacesTheAreaAndMovesTheFieldsOn)
{
    // The window is shown so that RefreshList, which a hidden window skips in SetRadix, keeps the
    // rows current.
    form->show();
    Fill("#8000", "#8002", "#0000", kAreaWords);
    EXPECT_TRUE(form->CheckDwLabel->isEnabled());
    form->CheckDwLabel->setChecked(true);
    form->BtnAdd->click();
    EXPECT_EQ(Text(form->MeFrom), QStringLiteral("#8004"));
    EXPECT_EQ(Text(form->MeTo), QStringLiteral("#8004"));
    // The code area at 7000h takes row 0, ahead of the 8000h words area, which moves to row 1 and
    // shows "DW n16" as its kind.
    Fill("#7000", "#FFFF", "#0100", kAreaCode);
    EXPECT_FALSE(form->CheckDwLabel->isEnabled());
    form->BtnAdd->click();
    EXPECT_EQ(Text(form->MeFrom), QStringLiteral("#0000"));
    ASSERT_EQ(listview::Rows(form->LvList), 2);
    EXPECT_EQ(listview::Text(form->LvList, 0, 0), QStringLiteral("#7000"));
    EXPECT_EQ(listview::Text(form->LvList, 0, 2), QStringLiteral("#0100"));
    EXPECT_EQ(listview::Text(form->LvList, 1, 3), QStringLiteral("DW n16"));

    // The start after the end is refused.
    Fill("#9000", "#8FFF", "#0000", kAreaBytes);
    form->BtnAdd->click();
    // The refused area brings one warning box and leaves the list as it was.
    EXPECT_EQ(boxes, std::vector<std::string>{"warning"});
    EXPECT_EQ(listview::Rows(form->LvList), 2);

    // The rows show the new radix at once.
    form->SetRadix(true);
    EXPECT_EQ(listview::Text(form->LvList, 0, 0), QStringLiteral("28672"));

    // With both rows selected, deleting empties the list.
    listview::Select(form->LvList, 0);
    listview::Select(form->LvList, 1);
    form->BtnDel->click();
    EXPECT_EQ(listview::Rows(form->LvList), 0);
}

TEST_F(DisassWindow, TheHexColumnFollowsTheAddressMode)
{
    EXPECT_TRUE(form->RbLabels->isChecked());
    EXPECT_FALSE(form->CheckHexDump->isEnabled());
    form->RbAddrs->click();
    EXPECT_TRUE(form->CheckHexDump->isEnabled());
    form->RbLabels->click();
    EXPECT_FALSE(form->CheckHexDump->isEnabled());
}

TEST_F(DisassWindow, AListOfAreasTooLongTogetherShowsAndRunRefusesIt)
{
    // 500 areas, each covering all 64 KB, load and show without a box. Together they are refused
    // when writing: a warning comes before any output file is asked for, so one answer is left and
    // out.asm is not written.
    std::string list;
    for (int i = 0; i < 500; ++i)
        list += "0,65535,0,0,0\r\n";
    WriteWholeFile(dir / "areas.txt", list);
    form->show();
    // The load dialog takes the first answer; the second would have gone to the save dialog.
    answers = {dir / "areas.txt", dir / "out.asm"};
    form->BtnLoad->click();
    EXPECT_EQ(listview::Rows(form->LvList), 500);
    EXPECT_EQ(listview::Text(form->LvList, 499, 1), QStringLiteral("#FFFF"));
    EXPECT_TRUE(boxes.empty());

    form->BtnDisass->click();
    EXPECT_EQ(boxes, std::vector<std::string>{"warning"});
    EXPECT_EQ(answers.size(), 1u);   // no file asked for
    EXPECT_FALSE(std::filesystem::exists(dir / "out.asm"));
}

// The window hooked onto the debugger as the main window hooks it.
TEST_F(DisassWindow, TheDebuggerOpensItAndItWritesTheDebuggersMachine)
{
    // A settings document is opened in the temporary directory for the debugger and closed again
    // at the end of the test.
    WriteWholeFile(dir / "Zoravex.xml", "<?xml version=\"1.0\"?>\n<Zoravex version=\"1\"/>\n");
    ASSERT_EQ(SettingsDoc.Open(dir / "Zoravex.xml", "1"), kSettingsOk);
    SettingsNodes = SettingsDoc.Root();
    {
        RomMachine rm(kModelPmd852A);
        rm.Build();
        ASSERT_TRUE(rm.RunUntilReady());
        TFormDebugger debugger(rm.runtime.DebuggerMode());
        // The debugger's lock runs each action under the runtime's machine lock, which is the lock
        // the window's WithMachine call goes through.
        debugger.SetMachineLock([&rm](const std::function<void()>& action) {
            Runtime::MachineLock lock = rm.runtime.LockMachine();
            action();
        });
        rm.runtime.SetDebugger(&debugger.Core());
        debugger.SetCompanion(DebuggerCompanion::kDisassembler, form.get());
        // CFh and C9h at 4000h give the two-line listing checked below.
        rm.m().memory->WriteByte(0x4000, 0xCF);   // rst 1
        rm.m().memory->WriteByte(0x4001, 0xC9);   // ret

        rm.runtime.SetRunState(Runtime::kPaused, false);
        debugger.Core().AttachMachine(rm.m().cpu.get(), rm.m().memory.get(), rm.m().model);
        debugger.show();
        // These clicks switch the letter case, the Z80 notation and the radix before the window
        // opens. Afterwards the fields carry the same decimal word mask as after SetRadix(true).
        debugger.SbCaseClick();
        debugger.SbZ80Click();
        debugger.SbHexDecClick();
        EXPECT_EQ(form->MeFrom->inputMask(), NumberEdit::Mask(NumberWidth::Word, false));
        debugger.SbDisassClick();
        EXPECT_TRUE(form->isVisible());

        // The fields already use decimal, so the area is typed as 16384..16385.
        Fill("16384", "16385", "00000", kAreaCode);
        form->BtnAdd->click();
        form->RbAddrs->click();
        answers = {dir / "out.asm"};
        form->BtnDisass->click();
        // The output reflects the debugger's settings: decimal addresses from the addresses mode,
        // upper case, and Z80 notation, where CFh reads RST 8.
        EXPECT_EQ(ReadWholeFile(dir / "out.asm"), "16384   RST  8\r\n16385   RET\r\n\r\n\r\n");
        EXPECT_EQ(boxes, std::vector<std::string>{"info"});

        // Letting the machine run hides it.
        debugger.SbRunClick(false);
        EXPECT_FALSE(form->isVisible());
        // The runtime is stopped and detached from the debugger before the debugger goes out of
        // scope.
        rm.runtime.Stop();
        rm.runtime.SetDebugger(nullptr);
    }
    // The global settings nodes are cleared before the document closes.
    SettingsNodes = pugi::xml_node();
    SettingsDoc.Close();
}

}  // namespace
