// The debugger window and the special-breakpoint window over a machine running the test ROM:
// showing it stopped, the keys, the refusals while an editor is open, closing, the labels of
// each model, the breakpoint windows reaching the tables, the settings element.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "DebuggerTestSupport.h"
#include "TFormDbgBreakpoint.h"
#include "TFormDebugger.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/number_edit.h"
#include "common/ui/test_app.h"

namespace {

constexpr uint8_t kInrA = 0x3C, kJmp = 0xC3;

// The window hooked onto a runtime as the main window hooks it, over a settings document of
// its own.
class DebuggerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        WriteWholeFile(dir / "Zoravex.xml", R"(<?xml version="1.0"?>
<Zoravex version="1">
  <Debugger x="30" y="40" radix="hex" notation="i8080" list-source="pc">
    <BreakPoints><BP2 active="true">1234</BP2></BreakPoints>
  </Debugger>
  <General show-hint-in-debugger="false"/>
</Zoravex>
)");
        ASSERT_EQ(SettingsDoc.Open(dir / "Zoravex.xml", "1"), kSettingsOk);
        SettingsNodes = SettingsDoc.Root();
    }
    void TearDown() override
    {
        Close();
        SettingsNodes = pugi::xml_node();
        SettingsDoc.Close();
    }

    void Build(int model = kModelPmd852A, bool ram256k = false)
    {
        rm = std::make_unique<RomMachine>(model);
        ModelElement(rm->root, model).attribute("ram256k") = ram256k ? "true" : "false";
        rm->Build();
        ASSERT_TRUE(rm->RunUntilReady());
        form = std::make_unique<TFormDebugger>(rm->runtime.DebuggerMode());
        form->SetBeeper([this] { ++beeps; });
        form->SetMachineLock([this](const std::function<void()>& action) {
            Runtime::MachineLock lock = rm->runtime.LockMachine();
            action();
        });
        rm->runtime.SetDebugger(&form->Core());
    }
    void Close()
    {
        if (rm)
            rm->runtime.SetDebugger(nullptr);
        form.reset();
        rm.reset();
    }

    // What the debugger command does.
    void OpenDebugger()
    {
        rm->runtime.SetRunState(Runtime::kPaused, false);
        form->Core().AttachMachine(rm->m().cpu.get(), rm->m().memory.get(), rm->m().model);
        if (form->isVisible())
            form->EnterStopped();
        else
            form->show();
    }

    ChipCpu8080P& cpu() { return *rm->m().cpu; }
    int Mode() { return rm->runtime.DebuggerMode(); }
    void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(to, &press);
    }
    pugi::xml_node Element() { return XmlFindNode(SettingsNodes, "Debugger"); }

    TempDir dir;
    std::unique_ptr<RomMachine> rm;
    std::unique_ptr<TFormDebugger> form;
    HostKeyState keys;
    int beeps = 0;
};

TEST_F(DebuggerWindow, OpensStoppedWithItsSettingsAndTheMachine)
{
    Build();
    OpenDebugger();
    EXPECT_EQ(Mode(), kDebuggerStopped);
    EXPECT_FALSE(rm->runtime.CpuTicksEnabled());
    EXPECT_TRUE(rm->runtime.RefreshTicksEnabled());
    EXPECT_EQ(form->pos(), QPoint(30, 40));
    uint16_t pc = cpu().PC;
    EXPECT_EQ(form->i[2]->text().toStdString(), FormatListLine(*rm->m().memory, pc, {}));
    EXPECT_EQ(form->RegPC->text().toStdString(), RegisterText(cpu(), 4, false));
    EXPECT_EQ(form->CbListSrc->currentIndex(), Debugger::kSourcePc);
    EXPECT_EQ(form->CbListType->currentIndex(), kListDisassembly);
    EXPECT_EQ(form->LblListAddr->text(), QStringLiteral("(PC)"));
    EXPECT_EQ(form->ClbBreakPoints->item(1)->text(), QStringLiteral("#04D2"));
    EXPECT_EQ(form->ClbBreakPoints->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form->ClbBreakPoints->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form->MeEditValue->isHidden());
    EXPECT_TRUE(form->MeInlineAsm->isHidden());
}

TEST_F(DebuggerWindow, F7StepsAndRedrawsTheLines)
{
    Build();
    rm->m().memory->WriteByte(0x4000, kInrA);
    rm->m().memory->WriteByte(0x4001, kInrA);
    cpu().PC = 0x4000;
    OpenDebugger();
    EXPECT_EQ(form->i[2]->text(), QStringLiteral(" #4000 3C       inr  a"));
    Key(form->SbRun, Qt::Key_F7);   // whichever control has the focus
    EXPECT_EQ(cpu().PC, 0x4001);
    EXPECT_EQ(form->i[1]->text(), QStringLiteral(" #4000 3C       inr  a"));
    EXPECT_EQ(form->i[2]->text(), QStringLiteral(" #4001 3C       inr  a"));
    EXPECT_EQ(Mode(), kDebuggerStopped);
}

TEST_F(DebuggerWindow, CtrlHSwitchesTheRadixOfTheLinesAndTheFields)
{
    Build();
    OpenDebugger();
    form->SbSpecBpClick();
    ASSERT_TRUE(form->BreakpointWindow()->isVisible());
    QLineEdit* address = form->BreakpointWindow()->MeAdrBpMem[0];
    EXPECT_EQ(form->MeEditValue->inputMask(), NumberEdit::Mask(NumberWidth::Word, true));
    EXPECT_EQ(address->inputMask(), NumberEdit::Mask(NumberWidth::Word, true));
    Key(form.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(form->Core().Decimal());
    EXPECT_EQ(form->MeEditValue->inputMask(), NumberEdit::Mask(NumberWidth::Word, false));
    EXPECT_EQ(address->inputMask(), NumberEdit::Mask(NumberWidth::Word, false));
    EXPECT_EQ(form->BreakpointWindow()->MePortBpIo[0]->inputMask(), NumberEdit::Mask(NumberWidth::Byte, false));
    EXPECT_EQ(form->ClbBreakPoints->item(1)->text(), QStringLiteral("01234"));
    EXPECT_EQ(form->RegPC->text().toStdString(), RegisterText(cpu(), 4, true));
    Key(form.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(form->Core().Decimal());
    EXPECT_EQ(address->inputMask(), NumberEdit::Mask(NumberWidth::Word, true));
}

TEST_F(DebuggerWindow, WithAnEditorOpenCommandsBeepAndTheCloseIsRefused)
{
    Build();
    OpenDebugger();
    const uint16_t pc = cpu().PC;
    form->MeEditDump->show();
    form->SbStep->click();
    form->SbHexDec->click();
    form->SbSpecBp->click();
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(cpu().PC, pc);
    EXPECT_FALSE(form->Core().Decimal());
    EXPECT_FALSE(form->BreakpointWindow()->isVisible());
    // The shortcuts are not the window's while an editor is open; they never beep.
    EXPECT_FALSE(form->FormShortCut(Qt::Key_F7, Qt::NoModifier));
    EXPECT_EQ(beeps, 3);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(beeps, 4);
    EXPECT_EQ(Mode(), kDebuggerStopped);

    // The assembler line leaves the shortcuts Up and Down only.
    form->MeEditDump->hide();
    form->MeInlineAsm->show();
    EXPECT_FALSE(form->FormShortCut(Qt::Key_F7, Qt::NoModifier));
    EXPECT_TRUE(form->FormShortCut(Qt::Key_Down, Qt::NoModifier));
    form->MeInlineAsm->hide();
}

TEST_F(DebuggerWindow, ClosingLetsTheMachineRun)
{
    Build();
    OpenDebugger();
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Mode(), kDebuggerRunRequest);
    rm->runtime.ControlsStep(keys);
    EXPECT_EQ(Mode(), kDebuggerRunning);
    EXPECT_TRUE(rm->runtime.CpuTicksEnabled());
    // What it saved on the way.
    EXPECT_STREQ(Element().attribute("list-source").value(), "pc");
    EXPECT_STREQ(Element().child("BreakPoints").child("BP2").child_value(), "1234");
    EXPECT_TRUE(Element().child("BreakPointsMem").child("BP5"));
}

TEST_F(DebuggerWindow, F5HidesTheWindowsAndTheNextShowingReopensTheBreakpointWindow)
{
    Build();
    OpenDebugger();
    form->SbSpecBpClick();
    ASSERT_TRUE(form->BreakpointWindow()->isVisible());
    Key(form->ClbBreakPoints, Qt::Key_F5);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->BreakpointWindow()->isVisible());
    EXPECT_EQ(Mode(), kDebuggerRunRequest);
    rm->runtime.ControlsStep(keys);
    OpenDebugger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->BreakpointWindow()->isVisible());
    EXPECT_EQ(Mode(), kDebuggerStopped);
    // Its button hides it, and then it stays hidden.
    form->SbSpecBpClick();
    EXPECT_FALSE(form->BreakpointWindow()->isVisible());
    form->SbRunClick(true);
    OpenDebugger();
    EXPECT_FALSE(form->BreakpointWindow()->isVisible());
}

TEST_F(DebuggerWindow, KeysTheWindowDoesNotTakeGoOn)
{
    Build();
    OpenDebugger();
    EXPECT_FALSE(form->FormShortCut(Qt::Key_Left, Qt::NoModifier));
    EXPECT_FALSE(form->FormShortCut(Qt::Key_End, Qt::NoModifier));
    EXPECT_FALSE(form->FormShortCut(Qt::Key_F12, Qt::AltModifier));
    EXPECT_TRUE(form->FormShortCut(Qt::Key_C, Qt::NoModifier));   // taken, does nothing
    // Down moves the disassembly one instruction, Home back to PC.
    const QString first = form->dump[1]->text();
    EXPECT_TRUE(form->FormShortCut(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(form->dump[0]->text(), first);
    EXPECT_TRUE(form->FormShortCut(Qt::Key_Home, Qt::NoModifier));
    EXPECT_EQ(form->dump[1]->text(), first);
    EXPECT_EQ(form->Core().Source(Debugger::kSourcePc).offset, 0);
}

struct LabelCase {
    int model;
    bool ram256k;
    bool allRam, remap, paging;
};

class DebuggerLabels : public DebuggerWindow, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(DebuggerLabels, FollowTheModelsMemoryMap)
{
    const LabelCase& c = GetParam();
    Build(c.model, c.ram256k);
    OpenDebugger();
    EXPECT_EQ(!form->LblAllRam->isHidden(), c.allRam);
    EXPECT_EQ(!form->LblRemap->isHidden(), c.remap);
    EXPECT_EQ(!form->LblMM->isHidden(), c.paging);
    if (c.paging) {
        EXPECT_EQ(form->LblMM->text().left(3), QStringLiteral("MM:"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DebuggerLabels, ::testing::Values(
    LabelCase{kModelPmd851, false, false, false, false},
    LabelCase{kModelPmd852, false, false, false, false},
    LabelCase{kModelPmd852A, false, true, false, false},
    LabelCase{kModelPmd852A, true, true, false, true},
    LabelCase{kModelPmd853, false, true, false, false},
    LabelCase{kModelPmd853, true, true, false, true},
    LabelCase{kModelMato, false, false, false, false},
    LabelCase{kModelAlfa, false, false, false, false},
    LabelCase{kModelAlfa2, false, false, false, false},
    LabelCase{kModelConsul2717, false, true, true, false}));

TEST_F(DebuggerWindow, TheBreakpointListAndTheBreakpointWindowEditTheTables)
{
    Build();
    OpenDebugger();
    Debugger& core = form->Core();
    form->ClbBreakPoints->item(4)->setCheckState(Qt::Checked);
    EXPECT_TRUE(core.PcBreakpoints().Active(5));
    form->ClbBreakPoints->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(core.PcBreakpoints().Active(2));

    form->SbSpecBpClick();
    TFormDbgBreakpoint& bp = *form->BreakpointWindow();
    EXPECT_FALSE(bp.MePortBpIo[0]->isEnabled());
    QTest::mouseClick(bp.CheckActiveBpIo[0], Qt::LeftButton);
    EXPECT_TRUE(core.IoBreakpoints().Active(0));
    EXPECT_TRUE(bp.MePortBpIo[0]->isEnabled());
    bp.MePortBpIo[0]->selectAll();
    QTest::keyClicks(bp.MePortBpIo[0], QStringLiteral("1d"));
    EXPECT_EQ(bp.MePortBpIo[0]->text(), QStringLiteral("#1D"));
    EXPECT_EQ(core.IoBreakpoints()[0].port, 0x1D);
    bp.MeMaskBpIo[0]->selectAll();
    QTest::keyClicks(bp.MeMaskBpIo[0], QStringLiteral("fc"));
    EXPECT_EQ(core.IoBreakpoints()[0].mask, 0xFC);
    bp.CbTypeBpIo[0]->setCurrentIndex(2);
    emit bp.CbTypeBpIo[0]->activated(2);
    EXPECT_TRUE(core.IoBreakpoints()[0].onIn && core.IoBreakpoints()[0].onOut);
    bp.CbTypeBpIo[0]->setCurrentIndex(1);
    emit bp.CbTypeBpIo[0]->activated(1);
    EXPECT_TRUE(!core.IoBreakpoints()[0].onIn && core.IoBreakpoints()[0].onOut);

    QTest::mouseClick(bp.CheckActiveBpMem[2], Qt::LeftButton);
    EXPECT_TRUE(core.MemBreakpoints().Active(2));
    bp.MeAdrBpMem[2]->selectAll();
    QTest::keyClicks(bp.MeAdrBpMem[2], QStringLiteral("5zx0a0"));   // other characters dropped
    EXPECT_EQ(core.MemBreakpoints()[2].address, 0x50A0);
    bp.CbTypeBpMem[2]->setCurrentIndex(1);
    emit bp.CbTypeBpMem[2]->activated(1);
    EXPECT_TRUE(core.MemBreakpoints()[2].isWord);

    // In decimal a number beyond the field changes nothing.
    Key(form.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(bp.MeAdrBpMem[2]->displayText(), QStringLiteral("20640"));
    bp.MePortBpIo[0]->selectAll();
    QTest::keyClicks(bp.MePortBpIo[0], QStringLiteral("999"));
    EXPECT_EQ(core.IoBreakpoints()[0].port, 0x1D);
    EXPECT_TRUE(core.WantsEveryInstruction());
}

TEST_F(DebuggerWindow, TheSettingsElementIsUntouchedWhenTheWindowWasNeverShown)
{
    const std::string before = ReadWholeFile(dir / "Zoravex.xml");
    Build();
    form->Core().PcBreakpoints().SetActive(3, true);
    Close();
    EXPECT_EQ(ReadWholeFile(dir / "Zoravex.xml"), before);

    Build();
    OpenDebugger();
    form->Core().PcBreakpoints().SetActive(3, true);
    Close();   // destroyed at the end, as at program exit
    EXPECT_NE(ReadWholeFile(dir / "Zoravex.xml"), before);
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file((dir / "Zoravex.xml").c_str()));
    EXPECT_STREQ(saved.child("Zoravex").child("Debugger").child("BreakPoints").child("BP3").attribute("active").value(),
                 "true");
}

TEST_F(DebuggerWindow, PanelHintsFollowTheSetting)
{
    Build();
    OpenDebugger();
    const QWidget* panels[] = {form->PanelDump, form->PanelFlags, form->PanelInstructions, form->PanelRegs,
                               form->PanelSP, form->LbNestings};
    form->SetPanelHints(true);
    for (const QWidget* panel : panels)
        EXPECT_TRUE(panel->property("ShowHint").toBool()) << panel->objectName().toStdString();
    form->SetPanelHints(false);
    for (const QWidget* panel : panels)
        EXPECT_FALSE(panel->property("ShowHint").toBool()) << panel->objectName().toStdString();
}

}  // namespace
