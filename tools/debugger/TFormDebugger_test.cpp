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
#include <set>

#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>

#include "DebuggerTestSupport.h"
#include "TFormDbgBreakpoint.h"
#include "TFormDbgFind.h"
#include "TFormDebugger.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/number_edit.h"
#include "common/ui/test_app.h"

namespace {

// Opcodes written into memory so that the listing and a step are predictable; the listing shows 3C
// as "inr  a", one byte long.
constexpr uint8_t kInrA = 0x3C, kJmp = 0xC3;

// The window hooked onto a runtime as the main window hooks it, over a settings document of
// its own.
class DebuggerWindow : public ::testing::Test {
protected:
    // Writes a settings file with the window at 30,40, hex radix, i8080 notation, the list
    // following PC and PC breakpoint BP2 active at 1234. It opens the file with version "1" and
    // points SettingsNodes at its root, which the form reads and writes.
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
        // An ASSERT in SetUp stops the test before any window is built if the settings file cannot
        // be opened.
        ASSERT_EQ(SettingsDoc.Open(dir / "Zoravex.xml", "1"), kSettingsOk);
        SettingsNodes = SettingsDoc.Root();
    }
    // Close comes first: destroying the form writes its element into the settings, so the document
    // must still be open at that point; the nodes are dropped before the document closes.
    void TearDown() override
    {
        Close();
        SettingsNodes = pugi::xml_node();
        SettingsDoc.Close();
    }

    // Builds the machine for the model, runs it until its ROM is ready, then creates the window in
    // the runtime's current debugger mode. Beeps go to a counter, the machine lock wraps each
    // action, and the window's core is registered with the runtime.
    void Build(int model = kModelPmd852A, bool ram256k = false)
    {
        rm = std::make_unique<RomMachine>(model);
        // The attribute must be set before rm->Build() so the machine is built with or without the
        // extra RAM.
        ModelElement(rm->root, model).attribute("ram256k") = ram256k ? "true" : "false";
        rm->Build();
        ASSERT_TRUE(rm->RunUntilReady());
        form = std::make_unique<TFormDebugger>(rm->runtime.DebuggerMode());
        // Beeps are counted rather than sounded; several tests compare this count after refused
        // commands.
        form->SetBeeper([this] { ++beeps; });
        // Each action the window runs on the machine holds the runtime's lock for its whole
        // duration, released when the lambda returns.
        form->SetMachineLock([this](const std::function<void()>& action) {
            Runtime::MachineLock lock = rm->runtime.LockMachine();
            action();
        });
        // From here on the runtime calls into the core; Close unregisters it before the window
        // goes.
        rm->runtime.SetDebugger(&form->Core());
    }
    // The runtime is unhooked first so it holds no pointer to a destroyed core. The window goes
    // before the machine because its core was attached to that machine's CPU and memory.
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
        // The runtime is paused before the core is attached to the CPU, memory and model, and only
        // then is the window shown. If it is already visible, EnterStopped redraws it instead of
        // showing it again.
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
    ChipMemory& memory() { return *rm->m().memory; }
    void Put(int address, std::initializer_list<uint8_t> bytes)
    {
        // Addresses wrap at 0xFFFF, so bytes put past the top land from address 0 on.
        for (uint8_t b : bytes)
            memory().WriteByte(address++ & 0xFFFF, b);
    }
    // The list shows MEM1 from address as the given type.
    void ShowList(uint16_t address, int type)
    {
        // Source 0 is MEM1: its address is set, its scroll offset cleared and its list type
        // chosen. Then the combo is pointed at it and CbListChange redraws the lines.
        form->Core().Source(0).memAddress = address;
        form->Core().Source(0).offset = 0;
        form->Core().Source(0).listType = type;
        form->CbListSrc->setCurrentIndex(0);
        form->CbListChange(true);
    }
    // A double-click on a line at a character column, as the window system gives it: press,
    // release, double-click, release.
    void DoubleClick(QLabel* line, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        // The width of '0' stands for every character, so this relies on a fixed-width font. The
        // point is the middle of the column: with cw = 8, column 17 gives x = 17*8 + 4 = 140.
        const int cw = QFontMetrics(line->font()).horizontalAdvance(QLatin1Char('0'));
        const QPointF at(column * cw + cw / 2, line->height() / 2);
        const QPointF global = line->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            // The button is reported held on press and double-click and released on both releases,
            // as a real double-click arrives.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, button, down ? button : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(line, &event);
        }
    }
    void Enter(QWidget* to) { Key(to, Qt::Key_Return); }

    // The temporary directory holds the settings file. keys is the host key state passed to
    // ControlsStep. beeps counts the window's beeps.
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
    // Stopped means the CPU gets no ticks while the screen refresh still runs.
    EXPECT_FALSE(rm->runtime.CpuTicksEnabled());
    EXPECT_TRUE(rm->runtime.RefreshTicksEnabled());
    EXPECT_EQ(form->pos(), QPoint(30, 40));
    uint16_t pc = cpu().PC;
    // The third instruction line, i[2], holds the instruction at PC; the lines above it show
    // earlier code.
    EXPECT_EQ(form->i[2]->text().toStdString(), FormatListLine(*rm->m().memory, pc, {}));
    EXPECT_EQ(form->RegPC->text().toStdString(), RegisterText(cpu(), 4, false));
    EXPECT_EQ(form->CbListSrc->currentIndex(), Debugger::kSourcePc);
    EXPECT_EQ(form->CbListType->currentIndex(), kListDisassembly);
    EXPECT_EQ(form->LblListAddr->text(), QStringLiteral("(PC)"));
    // Row 1 is BP2. The settings text "1234" is read as decimal and shown in hex as #04D2.
    EXPECT_EQ(form->ClbBreakPoints->item(1)->text(), QStringLiteral("#04D2"));
    EXPECT_EQ(form->ClbBreakPoints->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form->ClbBreakPoints->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form->MeEditValue->isHidden());
    EXPECT_TRUE(form->MeInlineAsm->isHidden());
}

// Two "inr a" at 0x4000: F7 steps one byte to 0x4001, and the lines scroll so the executed
// instruction moves up to i[1].
TEST_F(DebuggerWindow, F7StepsAndRedrawsTheLines)
{
    Build();
    rm->m().memory->WriteByte(0x4000, kInrA);
    rm->m().memory->WriteByte(0x4001, kInrA);
    cpu().PC = 0x4000;
    OpenDebugger();
    EXPECT_EQ(form->i[2]->text(), QStringLiteral(" #4000 3C       inr  a"));
    // The key goes to a child control, not the window, to show the shortcut is caught whatever has
    // the focus.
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
    // The breakpoint window is opened first so its fields can be seen to follow the radix too.
    form->SbSpecBpClick();
    ASSERT_TRUE(form->BreakpointWindow()->isVisible());
    QLineEdit* address = form->BreakpointWindow()->MeAdrBpMem[0];
    EXPECT_EQ(form->MeEditValue->inputMask(), NumberEdit::Mask(NumberWidth::Word, true));
    EXPECT_EQ(address->inputMask(), NumberEdit::Mask(NumberWidth::Word, true));
    // Ctrl+H toggles decimal. The masks of the value editor and the breakpoint window's word and
    // byte fields change with it, and BP2 reads 01234 in five digits.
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
    // Showing the dump editor by hand stands for an open editor. Step, radix and
    // special-breakpoint each beep once and do nothing, so PC, radix and the breakpoint window
    // stay as they were.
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
    // The refused close beeps a fourth time and leaves the debugger stopped.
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
    // Closing turns the mode into a run request; the runtime's next ControlsStep turns it into
    // running and gives the CPU its ticks back.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Mode(), kDebuggerRunRequest);
    rm->runtime.ControlsStep(keys);
    EXPECT_EQ(Mode(), kDebuggerRunning);
    EXPECT_TRUE(rm->runtime.CpuTicksEnabled());
    // What it saved on the way.
    EXPECT_STREQ(Element().attribute("list-source").value(), "pc");
    EXPECT_STREQ(Element().child("BreakPoints").child("BP2").child_value(), "1234");
    // The memory breakpoint table is written too, BP5 among its entries, though the file had none.
    EXPECT_TRUE(Element().child("BreakPointsMem").child("BP5"));
}

TEST_F(DebuggerWindow, F5HidesTheWindowsAndTheNextShowingReopensTheBreakpointWindow)
{
    Build();
    OpenDebugger();
    form->SbSpecBpClick();
    ASSERT_TRUE(form->BreakpointWindow()->isVisible());
    // F5 pressed in the breakpoint list runs the machine and hides both windows. The window
    // remembers the companion was open, so the next OpenDebugger brings it back.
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
    // After its own button hid the companion, a run and a new opening leave it hidden.
    form->SbRunClick(true);
    OpenDebugger();
    EXPECT_FALSE(form->BreakpointWindow()->isVisible());
}

TEST_F(DebuggerWindow, KeysTheWindowDoesNotTakeGoOn)
{
    Build();
    OpenDebugger();
    // FormShortCut returns false for keys it leaves to the focused control: Left, End and Alt+F12
    // here.
    EXPECT_FALSE(form->FormShortCut(Qt::Key_Left, Qt::NoModifier));
    EXPECT_FALSE(form->FormShortCut(Qt::Key_End, Qt::NoModifier));
    EXPECT_FALSE(form->FormShortCut(Qt::Key_F12, Qt::AltModifier));
    EXPECT_TRUE(form->FormShortCut(Qt::Key_C, Qt::NoModifier));   // taken, does nothing
    // Down moves the disassembly one instruction, Home back to PC.
    const QString first = form->dump[1]->text();
    // One Down scrolls the disassembly by one instruction, so the old second line becomes the
    // first; Home sets the PC source's offset back to 0.
    EXPECT_TRUE(form->FormShortCut(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(form->dump[0]->text(), first);
    EXPECT_TRUE(form->FormShortCut(Qt::Key_Home, Qt::NoModifier));
    EXPECT_EQ(form->dump[1]->text(), first);
    EXPECT_EQ(form->Core().Source(Debugger::kSourcePc).offset, 0);
}

// One row of the table: the model, whether it gets 256K RAM, and whether each of the all-RAM,
// remap and paging labels should show.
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
    // !isHidden checks the label's own flag rather than whether it is on screen.
    EXPECT_EQ(!form->LblAllRam->isHidden(), c.allRam);
    EXPECT_EQ(!form->LblRemap->isHidden(), c.remap);
    EXPECT_EQ(!form->LblMM->isHidden(), c.paging);
    if (c.paging) {
        EXPECT_EQ(form->LblMM->text().left(3), QStringLiteral("MM:"));
    }
}

// By this table the all-RAM label shows on 852A, 853 and Consul2717, the remap label on Consul2717
// only, and paging only on 852A and 853 with 256K RAM.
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
    // List rows are zero-based and breakpoints one-based: row 4 is breakpoint 5, and row 1 is BP2.
    form->ClbBreakPoints->item(4)->setCheckState(Qt::Checked);
    EXPECT_TRUE(core.PcBreakpoints().Active(5));
    form->ClbBreakPoints->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(core.PcBreakpoints().Active(2));

    form->SbSpecBpClick();
    TFormDbgBreakpoint& bp = *form->BreakpointWindow();
    // An I/O breakpoint's port field stays disabled until its active box is checked.
    EXPECT_FALSE(bp.MePortBpIo[0]->isEnabled());
    QTest::mouseClick(bp.CheckActiveBpIo[0], Qt::LeftButton);
    EXPECT_TRUE(core.IoBreakpoints().Active(0));
    EXPECT_TRUE(bp.MePortBpIo[0]->isEnabled());
    bp.MePortBpIo[0]->selectAll();
    // After selectAll, typing "1d" replaces the field: the mask adds "#" and upper case, and the
    // core's port becomes 0x1D.
    QTest::keyClicks(bp.MePortBpIo[0], QStringLiteral("1d"));
    EXPECT_EQ(bp.MePortBpIo[0]->text(), QStringLiteral("#1D"));
    EXPECT_EQ(core.IoBreakpoints()[0].port, 0x1D);
    bp.MeMaskBpIo[0]->selectAll();
    QTest::keyClicks(bp.MeMaskBpIo[0], QStringLiteral("fc"));
    EXPECT_EQ(core.IoBreakpoints()[0].mask, 0xFC);
    bp.CbTypeBpIo[0]->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, which only user choices raise in Qt, so it is
    // emitted by hand. Index 2 sets both directions and index 1 output only.
    emit bp.CbTypeBpIo[0]->activated(2);
    EXPECT_TRUE(core.IoBreakpoints()[0].onIn && core.IoBreakpoints()[0].onOut);
    bp.CbTypeBpIo[0]->setCurrentIndex(1);
    emit bp.CbTypeBpIo[0]->activated(1);
    EXPECT_TRUE(!core.IoBreakpoints()[0].onIn && core.IoBreakpoints()[0].onOut);

    QTest::mouseClick(bp.CheckActiveBpMem[2], Qt::LeftButton);
    EXPECT_TRUE(core.MemBreakpoints().Active(2));
    bp.MeAdrBpMem[2]->selectAll();
    // The hex mask drops z and x, leaving 5, 0, A, 0, which is 0x50A0.
    QTest::keyClicks(bp.MeAdrBpMem[2], QStringLiteral("5zx0a0"));   // other characters dropped
    EXPECT_EQ(core.MemBreakpoints()[2].address, 0x50A0);
    bp.CbTypeBpMem[2]->setCurrentIndex(1);
    emit bp.CbTypeBpMem[2]->activated(1);
    EXPECT_TRUE(core.MemBreakpoints()[2].isWord);

    // In decimal a number beyond the field changes nothing.
    Key(form.get(), Qt::Key_H, Qt::ControlModifier);
    // In decimal, 0x50A0 shows as 5*4096 + 10*16 = 20640.
    EXPECT_EQ(bp.MeAdrBpMem[2]->displayText(), QStringLiteral("20640"));
    bp.MePortBpIo[0]->selectAll();
    // 999 exceeds a byte, so the port keeps 0x1D.
    QTest::keyClicks(bp.MePortBpIo[0], QStringLiteral("999"));
    EXPECT_EQ(core.IoBreakpoints()[0].port, 0x1D);
    // With I/O and memory breakpoints now active, the core reports that it wants every
    // instruction.
    EXPECT_TRUE(core.WantsEveryInstruction());
}

TEST_F(DebuggerWindow, TheSettingsElementIsUntouchedWhenTheWindowWasNeverShown)
{
    const std::string before = ReadWholeFile(dir / "Zoravex.xml");
    Build();
    // The change is made on a window that was never shown, and closing leaves the file byte for
    // byte as it was.
    form->Core().PcBreakpoints().SetActive(3, true);
    Close();
    EXPECT_EQ(ReadWholeFile(dir / "Zoravex.xml"), before);

    Build();
    OpenDebugger();
    form->Core().PcBreakpoints().SetActive(3, true);
    Close();   // destroyed at the end, as at program exit
    EXPECT_NE(ReadWholeFile(dir / "Zoravex.xml"), before);
    // The saved file is parsed again to check that BP3 went out active.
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
    // SetPanelHints sets the "ShowHint" property on each of the six panels, on and then off.
    form->SetPanelHints(true);
    for (const QWidget* panel : panels)
        EXPECT_TRUE(panel->property("ShowHint").toBool()) << panel->objectName().toStdString();
    form->SetPanelHints(false);
    for (const QWidget* panel : panels)
        EXPECT_FALSE(panel->property("ShowHint").toBool()) << panel->objectName().toStdString();
}

// ---- Editing through the window ----

TEST_F(DebuggerWindow, TheAssemblerLineWritesAndReopensAtTheNextAddress)
{
    Build();
    OpenDebugger();
    // Zeroed bytes at 0x4000 give a known listing under the new instruction.
    Put(0x4000, {0, 0, 0, 0, 0, 0});
    ShowList(0x4000, kListDisassembly);
    // Column 17 falls on the mnemonic. The assembler line opens with the address and two blanks, 7
    // characters, and the list source combo is disabled while it is open.
    DoubleClick(form->dump[0], 17);   // the mnemonic
    ASSERT_FALSE(form->MeInlineAsm->isHidden());
    EXPECT_EQ(form->MeInlineAsm->displayText().left(7), QStringLiteral("#4000  "));
    EXPECT_FALSE(form->CbListSrc->isEnabled());
    QTest::keyClicks(form->MeInlineAsm, QStringLiteral("mvi a,#FF"));
    // "mvi a,#FF" assembles to 3E FF at 0x4000. The line reopens at #4002 because the instruction
    // took two bytes, and the list shows it.
    Enter(form->MeInlineAsm);
    EXPECT_EQ(memory().ReadByte(0x4000), 0x3E);
    EXPECT_EQ(memory().ReadByte(0x4001), 0xFF);
    ASSERT_FALSE(form->MeInlineAsm->isHidden());
    EXPECT_EQ(form->MeInlineAsm->displayText().left(7), QStringLiteral("#4002  "));
    EXPECT_EQ(form->dump[0]->text(), QStringLiteral(" #4000 3EFF     mvi  a,#FF"));
    // It covers the whole line it stands on: nothing of the old instruction shows beside it.
    QLabel* under = form->dump.back();
    EXPECT_TRUE(form->MeInlineAsm->geometry().contains(
        QRect(under->mapTo(form->PanelDump, QPoint(0, 0)), under->size())));

    // A refused line beeps and marks the character at fault; Esc closes it.
    QTest::keyClicks(form->MeInlineAsm, QStringLiteral("mov a"));
    Enter(form->MeInlineAsm);
    EXPECT_EQ(beeps, 1);
    // "mov a" has no second operand, so the assembler refuses it at its length, 5. Past the
    // 7-character prefix that is column 12.
    EXPECT_EQ(form->MeInlineAsm->selectionStart(), 5 + 7);
    // Nothing is written at 0x4002 for the refused line.
    EXPECT_EQ(memory().ReadByte(0x4002), 0x00);
    Key(form->MeInlineAsm, Qt::Key_Escape);
    EXPECT_TRUE(form->MeInlineAsm->isHidden());
    EXPECT_TRUE(form->CbListSrc->isEnabled());
}

// The value editor opens in the command row beside the buttons: whatever its caption, in either
// language, the window keeps its width and the caption and the editor show whole inside it.
class ValueEditorRoom : public DebuggerWindow, public ::testing::WithParamInterface<const char*> {
protected:
    // After the base setup, AppDir points at the source tree's data so the language named by the
    // parameter can be loaded.
    void SetUp() override
    {
        DebuggerWindow::SetUp();
        savedDir = AppDir;
        AppDir = ZV_SOURCE_DIR "/data/";
        LoadLanguage(GetParam());
    }
    void TearDown() override
    {
        // The base teardown destroys the window while the language is still loaded; only then is
        // the language freed and AppDir restored.
        DebuggerWindow::TearDown();
        FreeLanguage();
        AppDir = savedDir;
    }
    // The editor as it stands open: the window's width, the caption whole, the field inside.
    void ExpectInRoom(int width)
    {
        // Pending layout events run first so the widths measured are the laid-out ones.
        QApplication::processEvents();
        const QString caption = form->LblEditLabel->text();
        ASSERT_FALSE(form->MeEditValue->isHidden()) << caption.toStdString();
        EXPECT_EQ(form->width(), width) << caption.toStdString();
        // A label at least as wide as its size hint shows its caption whole; the editor's right
        // edge must stay inside the window.
        EXPECT_GE(form->LblEditLabel->width(), form->LblEditLabel->sizeHint().width()) << caption.toStdString();
        EXPECT_LE(form->MeEditValue->geometry().right(), form->rect().right()) << caption.toStdString();
        captions.insert(caption);
    }
    // Each copy or fill chains several prompts. Enter accepts each prompt's value as offered, and
    // after the last one the editor closes.
    void EnterEach(int prompts, int width)
    {
        for (int n = 0; n < prompts; ++n) {
            ExpectInRoom(width);
            Enter(form->MeEditValue);
        }
        EXPECT_TRUE(form->MeEditValue->isHidden());
    }

    std::string savedDir;
    std::set<QString> captions;
};

TEST_P(ValueEditorRoom, KeepsTheWindowsWidthForEveryCaption)
{
    Build(kModelPmd852A, true);
    OpenDebugger();
    QApplication::processEvents();
    // The width is taken before any editor opens; every caption must leave it unchanged.
    const int width = form->width();

    std::vector<QLabel*> values = {form->RegAF, form->RegBC, form->RegDE, form->RegHL, form->RegPC, form->RegSP,
                                   form->LblMM};
    values.insert(values.end(), form->SPval.begin(), form->SPval.end());
    // Each value label opens the editor with its own caption; Esc closes it before the next.
    for (QLabel* value : values) {
        form->RegsDblClick(value);
        ExpectInRoom(width);
        Key(form->MeEditValue, Qt::Key_Escape);
    }
    // Each of the three list sources has its own address label caption.
    for (int source = 0; source < 3; ++source) {
        form->CbListSrc->setCurrentIndex(source);
        form->CbListChange(true);
        form->LblListAddrDblClick();
        ExpectInRoom(width);
        Key(form->MeEditValue, Qt::Key_Escape);
    }
    // Rows 0 to 5 of the breakpoint list each open the editor for their address.
    for (int item = 0; item < 6; ++item) {
        form->ClbBreakPoints->setCurrentRow(item);
        form->ClbBreakPointsDblClick();
        ExpectInRoom(width);
        Key(form->MeEditValue, Qt::Key_Escape);
    }
    // Copy and fill, each with a count and with an end address: start, count or end, then the
    // destination or the byte.
    for (int key : {Qt::Key_C, Qt::Key_V})
        for (Qt::KeyboardModifiers shift : {Qt::NoModifier, Qt::ShiftModifier}) {
            // Ctrl+C and Ctrl+V, each with and without Shift, ask three prompts apiece; Shift asks
            // an end address instead of a count.
            Key(form->SbRun, key, Qt::ControlModifier | shift);
            EnterEach(3, width);
        }
    // No beeps means every value offered by a prompt was accepted on Enter.
    EXPECT_EQ(beeps, 0);
    std::set<QString> expected;
    for (const std::string& caption : DebuggerEditing::Captions())
        expected.insert(QString::fromStdString(caption));
    // The captions seen must be exactly the language's prompt captions, so no prompt goes
    // untested.
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(expected.size(), DebuggerEditing::Captions().size());   // the prompts are texts of the language
}

INSTANTIATE_TEST_SUITE_P(Languages, ValueEditorRoom, ::testing::Values("english", "slovensky"));

TEST_F(DebuggerWindow, TheValueEditorStoresARegisterAndRefusesABadValue)
{
    Build();
    OpenDebugger();
    // A double-click on AF opens the editor captioned "AF:". The cursor selects one character at
    // position 1, just after "#", so typing overwrites digit by digit.
    QTest::mouseDClick(form->RegAF, Qt::LeftButton);
    ASSERT_FALSE(form->MeEditValue->isHidden());
    EXPECT_EQ(form->LblEditLabel->text(), QStringLiteral("AF:"));
    // The register label stops filling its background while it is edited and fills it again once
    // the editor closes.
    EXPECT_FALSE(form->RegAF->autoFillBackground());   // the highlight shows through
    EXPECT_EQ(form->MeEditValue->selectionStart(), 1);
    EXPECT_EQ(form->MeEditValue->selectedText().size(), 1);
    QTest::keyClicks(form->MeEditValue, QStringLiteral("ffff"));
    EXPECT_EQ(form->MeEditValue->displayText(), QStringLiteral("#FFFF"));
    Enter(form->MeEditValue);
    EXPECT_TRUE(form->MeEditValue->isHidden());
    EXPECT_TRUE(form->RegAF->autoFillBackground());
    // Writing FFFF reads back as FFD7: the CPU does not keep every bit of the flag byte as
    // written.
    EXPECT_EQ(cpu().AF(), 0xFFD7);
    EXPECT_EQ(form->RegAF->text(), QStringLiteral("AF:#FFD7"));

    // In decimal 65536 beeps and the editor stays open.
    Key(form.get(), Qt::Key_H, Qt::ControlModifier);
    QTest::mouseDClick(form->RegBC, Qt::LeftButton);
    // 65536 is one more than a word holds. Enter beeps and keeps the editor open, and commands
    // beep while it stays open.
    QTest::keyClicks(form->MeEditValue, QStringLiteral("65536"));
    Enter(form->MeEditValue);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(form->MeEditValue->isHidden());
    form->SbStep->click();   // commands beep while it is open
    EXPECT_EQ(beeps, 2);
    Key(form->MeEditValue, Qt::Key_Escape);
    EXPECT_TRUE(form->MeEditValue->isHidden());
    // The breakpoint list is enabled again once the editor is closed.
    EXPECT_TRUE(form->ClbBreakPoints->isEnabled());
}

TEST_F(DebuggerWindow, EscInACopyPromptChangesNothing)
{
    Build();
    OpenDebugger();
    Put(0x5000, {1, 2, 3, 4});
    Put(0x6000, {0, 0, 0, 0});
    Key(form->SbRun, Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(form->MeEditValue->isHidden());
    // The label's Tag property tells which prompt is open; it moves from 980 to 982 and then to
    // 983 as each value is entered.
    EXPECT_EQ(form->LblEditLabel->property("Tag").toInt(), 980);
    QTest::keyClicks(form->MeEditValue, QStringLiteral("5000"));
    Enter(form->MeEditValue);
    EXPECT_EQ(form->LblEditLabel->property("Tag").toInt(), 982);   // the count
    EXPECT_EQ(form->MeEditValue->displayText(), QStringLiteral("#0000"));
    QTest::keyClicks(form->MeEditValue, QStringLiteral("0004"));
    Enter(form->MeEditValue);
    EXPECT_EQ(form->LblEditLabel->property("Tag").toInt(), 983);
    QTest::keyClicks(form->MeEditValue, QStringLiteral("6000"));
    // Esc at the last prompt drops the whole copy without a beep, so 0x6000 stays 0.
    Key(form->MeEditValue, Qt::Key_Escape);
    EXPECT_TRUE(form->MeEditValue->isHidden());
    EXPECT_EQ(memory().ReadByte(0x6000), 0);
    EXPECT_EQ(beeps, 0);

    // The same with Enter copies; Shift asks an end address.
    Key(form->SbRun, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // With Shift the end address is inclusive: 5000 to 5003 copies four bytes, so 0x6003 receives
    // the 4.
    for (const char* value : {"5000", "5003", "6000"}) {
        QTest::keyClicks(form->MeEditValue, QString::fromLatin1(value));
        Enter(form->MeEditValue);
    }
    EXPECT_TRUE(form->MeEditValue->isHidden());
    EXPECT_EQ(memory().ReadByte(0x6003), 4);
}

TEST_F(DebuggerWindow, TheDumpEditorOpensOnTheGroupClickedAndWrites)
{
    Build();
    OpenDebugger();
    Put(0x5000, {0, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x00});
    ShowList(0x5000, kListDump);
    // The dump editor shows the eight bytes of the line. The cursor starts at position 9, the
    // first digit of the third "#00".
    DoubleClick(form->dump[0], 8 + 4 * 2);   // the third group
    ASSERT_FALSE(form->MeEditDump->isHidden());
    EXPECT_EQ(form->MeEditDump->displayText(), QStringLiteral("#00 #00 #00 #00 #00 #00 #00 #00"));
    EXPECT_EQ(form->MeEditDump->selectionStart(), 9);
    // Typing runs on across groups past the separators: "abcd" writes AB into 0x5002 and CD into
    // 0x5003.
    QTest::keyClicks(form->MeEditDump, QStringLiteral("abcd"));
    Enter(form->MeEditDump);
    EXPECT_TRUE(form->MeEditDump->isHidden());
    EXPECT_EQ(memory().ReadByte(0x5002), 0xAB);
    EXPECT_EQ(memory().ReadByte(0x5003), 0xCD);

    // The characters of the next line: "." keeps 00h and replaces 41h.
    DoubleClick(form->dump[1], 41);
    ASSERT_FALSE(form->MeEditAscii->isHidden());
    EXPECT_EQ(form->MeEditAscii->displayText(), QStringLiteral("A......."));
    QTest::keyClicks(form->MeEditAscii, QStringLiteral(".Z"));
    Enter(form->MeEditAscii);
    // The typed "." is stored as the character itself, replacing 41h, and "Z" replaces the next
    // byte; 0x500A is not typed over and stays 0.
    EXPECT_EQ(memory().ReadByte(0x5008), 0x2E);
    EXPECT_EQ(memory().ReadByte(0x5009), 'Z');
    EXPECT_EQ(memory().ReadByte(0x500A), 0x00);
}

TEST_F(DebuggerWindow, TheWheelOverTheListSumsFineStepsToNotches)
{
    Build();
    OpenDebugger();
    ShowList(0x5000, kListDump);
    // The window is laid out at its size hint so the panel's centre lies on the list when the
    // wheel position is tested.
    form->resize(form->sizeHint());
    const QPoint over = form->PanelDump->geometry().center();
    // A wheel notch is 120. The first -60 moves nothing and is not taken; the second completes the
    // notch and moves one dump line, 8 bytes.
    EXPECT_FALSE(form->FormMouseWheel(Qt::NoModifier, -60, over));
    EXPECT_TRUE(form->FormMouseWheel(Qt::NoModifier, -60, over));
    EXPECT_EQ(form->Core().Source(0).offset, 8);
    // With Shift a notch moves by one byte: +240 is two notches back, so the offset goes from 8 to
    // 6.
    EXPECT_TRUE(form->FormMouseWheel(Qt::ShiftModifier, 240, over));
    EXPECT_EQ(form->Core().Source(0).offset, 6);
    // Over the register panel the wheel is not taken and the list keeps its offset, as the address
    // label shows.
    EXPECT_FALSE(form->FormMouseWheel(Qt::NoModifier, 120, form->PanelRegs->geometry().center()));
    EXPECT_EQ(form->LblListAddr->text(), QStringLiteral("(MEM1+#0006)"));
    // Down as a notch towards the user.
    Key(form->SbRun, Qt::Key_Down);
    // Down adds one line of 8 bytes to the offset, making 14.
    EXPECT_EQ(form->Core().Source(0).offset, 14);
}

TEST_F(DebuggerWindow, TheFindWindowBuildsAPatternAndF3GoesOn)
{
    Build();
    OpenDebugger();
    std::vector<std::string> boxes;
    // Message boxes are captured into boxes and answered Ok; the previous runner is restored at
    // the end.
    const MessageBoxRunner previous = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return BoxResult::Ok;
    });
    Put(0x5100, {'A', 'B', 'Y', 'Z'});
    ShowList(0x5000, kListDump);
    Key(form->SbRun, Qt::Key_F, Qt::ControlModifier);
    TFormDbgFind& find = *form->FindWindow();
    ASSERT_TRUE(find.isVisible());
    // Find stays disabled until the pattern has a byte to look for.
    EXPECT_FALSE(find.BtnFind->isEnabled());
    QTest::mouseClick(find.RadioAscii, Qt::LeftButton);
    EXPECT_TRUE(find.MeEditAscii->isEnabled());
    EXPECT_EQ(find.MeEditAscii->selectionStart(), 1);
    QTest::keyClicks(find.MeEditAscii, QStringLiteral("AB"));
    EXPECT_TRUE(find.BtnFind->isEnabled());
    // Typing "AB" checks the first two value boxes and fills their bytes with 41 and 42.
    EXPECT_TRUE(find.CheckVal[0]->isChecked() && find.CheckVal[1]->isChecked() && !find.CheckVal[2]->isChecked());
    EXPECT_EQ(find.MeEditValues->displayText(), QStringLiteral("#41 #42 #00 #00 #00 #00 #00 #00"));
    QTest::keyClicks(find.MeEditAscii, QStringLiteral("YZ"));
    QTest::mouseClick(find.BtnFind, Qt::LeftButton);
    EXPECT_FALSE(find.isVisible());
    // The search from MEM1 at 0x5000 lands on ABYZ at 0x5100, moves the list there and closes the
    // window without a message.
    EXPECT_EQ(form->Core().Source(0).memAddress, 0x5100);
    EXPECT_EQ(form->dump[0]->text().left(6), QStringLiteral(" #5100"));
    EXPECT_TRUE(boxes.empty());
    // F3 goes round the memory back to the start, which is reported; the next F3 finds it again.
    Key(form->SbRun, Qt::Key_F3);
    EXPECT_EQ(boxes.size(), 1u);
    // Moving MEM1 back below the match lets the next F3 find 0x5100 again with no new message.
    form->Core().Source(0).memAddress = 0x4000;
    Key(form->SbRun, Qt::Key_F3);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form->Core().Source(0).memAddress, 0x5100);
    // Without the message the end of a search only beeps.
    XmlWriteBool(XmlFindNode(SettingsNodes, "General"), "show-not-found-message-in-debugger", false);
    Key(form->SbRun, Qt::Key_F3);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(beeps, 1);
    SetMessageBoxRunner(previous);
}

TEST_F(DebuggerWindow, ADecimalPatternGroupAbove255MarksTheDigitToMend)
{
    Build();
    OpenDebugger();
    // Decimal mode makes each pattern group three digits wide: "000 000 ...".
    Key(form.get(), Qt::Key_H, Qt::ControlModifier);
    form->SbFindClick();
    TFormDbgFind& find = *form->FindWindow();
    EXPECT_EQ(find.MeEditValues->displayText(), QStringLiteral("000 000 000 000 000 000 000 000"));
    // Position 4 is the hundreds digit of the second group; 3 would make 300, above 255, so it
    // beeps, keeps the cursor there and leaves the group unchecked.
    NumberEdit::Of(find.MeEditValues)->SelectAt(4);
    QTest::keyClicks(find.MeEditValues, QStringLiteral("3"));   // 300
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(find.MeEditValues->selectionStart(), 4);   // the hundreds digit
    EXPECT_FALSE(find.CheckVal[1]->isChecked());
    // Typing 2, 5 and 9 gives 200 and then 250, both accepted. The 9 would make 259, so it beeps
    // with the cursor left on the units digit, and the byte stays 250.
    QTest::keyClicks(find.MeEditValues, QStringLiteral("259"));
    EXPECT_EQ(beeps, 2);   // 200 and 250 were taken on the way
    EXPECT_EQ(find.MeEditValues->selectionStart(), 6);   // the units digit
    EXPECT_EQ(find.Pattern().Bytes()[1], 250);
    EXPECT_TRUE(find.CheckVal[1]->isChecked());
}

TEST_F(DebuggerWindow, NestingAndTheValueMenus)
{
    Build();
    OpenDebugger();
    // CD 34 12 at 0x4000, with PC moved there and the window redrawn; its operand is 0x1234.
    Put(0x4000, {0xCD, 0x34, 0x12});
    cpu().PC = 0x4000;
    form->EnterStopped();
    // A right click on the operand of i3 nests into it; a double-click on the list pops.
    const int cw = QFontMetrics(form->i[2]->font()).horizontalAdvance(QLatin1Char('0'));
    // Column 23 falls on the operand. The right click pushes one nesting level and shows MEM1 from
    // #1234.
    QTest::mouseClick(form->i[2], Qt::RightButton, Qt::NoModifier, QPoint(23 * cw, 2));
    EXPECT_EQ(form->LbNestings->count(), 1);
    EXPECT_EQ(form->CbListSrc->currentIndex(), 0);
    EXPECT_EQ(form->LblListAddr->toolTip(), QStringLiteral("#1234"));
    form->LbNestingsDblClick();
    EXPECT_EQ(form->LbNestings->count(), 0);

    // "MEM2 <- X" on the register SP.
    cpu().SP = 0x6543;
    // The popup's Tag chooses which value is sent; MiDbgToMClick(1) puts it into source 1, MEM2.
    form->PopupValToMem->setProperty("Tag", 5);
    form->MiDbgToMClick(1);
    EXPECT_EQ(form->CbListSrc->currentIndex(), 1);
    EXPECT_EQ(form->LblListAddr->toolTip(), QStringLiteral("#6543"));
}

TEST_F(DebuggerWindow, ACompanionClosedByHandStaysClosed)
{
    Build();
    OpenDebugger();
    form->SbSpecBpClick();
    ASSERT_TRUE(form->BreakpointWindow()->isVisible());
    // The companion closed through its own close stays closed even though SbHexDecClick runs the
    // show procedure again.
    form->BreakpointWindow()->close();
    form->SbHexDecClick();   // runs the show procedure again
    EXPECT_FALSE(form->BreakpointWindow()->isVisible());
}

}  // namespace
