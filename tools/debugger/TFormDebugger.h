#pragma once
// The debugger window: a tool window over Debugger (debugger.h), which holds its logic and is
// what the runtime calls around every instruction. It shows the stopped machine (instruction
// lines around PC, registers, flags, stack, cycle counter, memory-map switches, the lower list),
// the PC breakpoint list, and the buttons of the run, step and view commands.
//
// Created once at start-up, before the machine exists; the main window shows it (the debugger
// command, Alt+F12) and the shell's controls step opens it when a breakpoint stops the CPU.
// Closing it lets the machine run. The hidden editors, the value pop-up menus and the nesting
// list are here for the editing and navigation commands that work on them. Every control of
// the window passes its keys through FormShortCut first (the constructor installs the filter);
// a control made later must install it too.

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "debugger.h"
#include "debugger_companion.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;
class TFormDbgBreakpoint;

class TFormDebugger : public QWidget, private DebuggerUi {
    Q_OBJECT
public:
    // mode: the runtime's DebuggerMode.
    explicit TFormDebugger(std::atomic<int>& mode, QWidget* parent = nullptr);
    ~TFormDebugger() override;

    Debugger& Core() { return *core_; }
    // The runtime's machine lock (Runtime::LockMachine), for what the window does to the machine.
    void SetMachineLock(Debugger::MachineLock lock) { core_->SetMachineLock(std::move(lock)); }
    // The refusal sound; QApplication::beep unless replaced (tests count it).
    void SetBeeper(std::function<void()> beeper) { beeper_ = std::move(beeper); }
    void SetCompanion(DebuggerCompanion::Kind kind, DebuggerCompanion* companion);
    DebuggerCompanion* Companion(DebuggerCompanion::Kind kind) const { return companions_[kind]; }
    TFormDbgBreakpoint* BreakpointWindow() const { return breakpointWindow_; }

    // ---- What the main window calls ----
    void EnterStopped() { core_->EnterStopped(); }
    // The hints of the panels ("show-hint-in-debugger").
    void SetPanelHints(bool on);
    bool PanelHints() const { return panelHints_; }

    // ---- Show, close ----
    // Reads the settings at the first showing, hands the options to the companion windows,
    // reopens those the last run hid, and stops the machine here.
    void FormShow();
    bool FormClose();   // false when the close is refused
    void SaveSettings();
    // The window's shortcuts (F5, F7, F8, Ctrl+H, ...): true when the key was taken.
    bool FormShortCut(int key, Qt::KeyboardModifiers modifiers);

    // ---- Handlers ----
    void SbRunClick(bool fromWindow);
    void SbStepClick() { core_->Step(); }
    void SbStepOverClick() { core_->StepOver(); }
    void SbStepOutClick() { core_->StepOut(); }
    void SbToNextClick() { core_->ToNext(); }
    void SbHexDecClick();
    void SbCaseClick();
    void SbZ80Click();
    void SbTo0Click() { core_->ResetListOffset(); }
    void SbFindClick();
    void SbCopyClick();
    void SbFillClick();
    void SbDisassClick();
    void SbPerifStatClick();
    void SbSpecBpClick();
    void CbListChange(bool sourceChanged);
    void ClbBreakPointsClickCheck(int item, bool checked);
    void RefreshBreakpointList();
    void RefreshNestings();

    // Commands, editors, lines and lists, named as the language files and the other windows
    // know them. The Tag of a line or label is its "Tag" property.
    QToolButton* SbStep;
    QToolButton* SbStepOver;
    QToolButton* SbStepOut;
    QToolButton* SbToNext;
    QToolButton* SbRun;
    QToolButton* SbCopy;
    QToolButton* SbFill;
    QToolButton* SbFind;
    QToolButton* SbDisass;
    QToolButton* SbHexDec;
    QToolButton* SbZ80;
    QToolButton* SbCase;
    QToolButton* SbPerifStat;
    QToolButton* SbSpecBp;
    QLabel* LblEditLabel;
    QLineEdit* MeEditValue;
    QFrame* PanelInstructions;
    std::array<QLabel*, 6> i{};
    QFrame* ShapeInstr;
    QFrame* PanelRegs;
    QFrame* ShapeRegs;
    QLabel* RegAF;
    QLabel* RegBC;
    QLabel* RegDE;
    QLabel* RegHL;
    QLabel* RegPC;
    QLabel* RegSP;
    QFrame* PanelFlags;
    std::array<QLabel*, 6> Flags{};   // FlagSF, FlagZF, FlagAF, FlagPF, FlagCF, FlagIF
    QFrame* PanelSP;
    QFrame* ShapeSP;
    std::array<QLabel*, 5> SPadr{};
    std::array<QLabel*, 5> SPval{};   // SP1 .. SP5
    QLabel* LblTicks;
    QLabel* LblAllRam;
    QLabel* LblRemap;
    QFrame* ShapeMM;
    QLabel* LblMM;
    QListWidget* ClbBreakPoints;
    QFrame* PanelDump;
    QFrame* ShapeDump;
    std::array<QLabel*, 10> dump{};
    QLineEdit* MeEditDump;
    QLineEdit* MeEditAscii;
    QLineEdit* MeInlineAsm;
    QToolButton* SbTo0;
    QFrame* ShapeListAdr;
    QLabel* LblListAddr;
    QComboBox* CbListSrc;
    QComboBox* CbListType;
    QListWidget* LbNestings;
    QMenu* PopupValToMem;
    QMenu* PopupValToMem2;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // DebuggerUi
    bool EditorOpen(bool includeAssembler) const override;
    void Beep() override;
    void MachineAttached() override;
    void ShowStopped() override;
    void RunStarted(bool hideDebugger) override;

    void BuildWindow();
    void Redraw();
    void ReadSettingsOnce();
    void ShowListHint();
    void ShowHighlight();
    void ShowMapLabels(const DebuggerTexts& texts);
    void ShowCompanion(DebuggerCompanion::Kind kind, bool toggle);
    void ShowPopup(QLabel* label, const QPoint& at);

    std::unique_ptr<Debugger> core_;
    std::function<void()> beeper_;
    std::array<DebuggerCompanion*, DebuggerCompanion::kKinds> companions_{};
    // The peripheral-state and special-breakpoint windows that were open when the machine ran.
    std::array<bool, DebuggerCompanion::kKinds> reopen_{};
    TFormDbgBreakpoint* breakpointWindow_ = nullptr;
    bool panelHints_ = false;
    bool refreshingBreakpoints_ = false;
};

// The window created at start-up.
extern TFormDebugger* FormDebugger;
