#pragma once
// The debugger window: a tool window over Debugger (debugger.h), which holds its logic and is
// what the runtime calls around every instruction. It shows the stopped machine (instruction
// lines around PC, registers, flags, stack, cycle counter, memory-map switches, the lower list),
// the PC breakpoint list, and the buttons of the run, step and view commands.
//
// Created once at start-up, before the machine exists; the main window shows it (the debugger
// command, Alt+F12) and the shell's controls step opens it when a breakpoint stops the CPU.
// Closing it lets the machine run.
//
// Editing (DebuggerEditing) and moving around the list (DebuggerList) are plain classes too;
// the window opens their editors: the value editor in the command bar (registers, stack words,
// the paging port, MEM addresses, PC breakpoints, the copy and fill prompts), the dump and text
// editors over a list line, and the assembler line at the list's foot. While one of the first
// three is open every command beeps and the lists are disabled. Positions on the lines are
// character columns of the fixed-pitch font. Every control of the window passes its keys
// through FormShortCut first (the constructor installs the filter); a control made later must
// install it too.

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "debugger.h"
#include "debugger_companion.h"
#include "debugger_edit.h"
#include "debugger_list.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;
class QWheelEvent;
class TFormDbgBreakpoint;
class TFormDbgFind;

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
    TFormDbgFind* FindWindow() const { return findWindow_; }

    // ---- What the main window calls ----
    void EnterStopped() { core_->EnterStopped(); }
    // The hints of the panels ("show-hint-in-debugger").
    void SetPanelHints(bool on);
    bool PanelHints() const { return panelHints_; }

    // ---- Show, close ----
    // Reads the settings at the first showing, hands the options to the companion windows,
    // reopens those the last run hid, and stops the machine here.
    void FormShow();
    // false when the close is refused: while an editor is open, the window's own close is.
    bool FormClose();
    // Every open editor ends as its Esc ends it, what was typed dropped: the program's end
    // closes the window whatever it holds.
    void EndEditors();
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
    // With Shift held the second prompt asks an end address, else a count.
    void SbCopyClick();
    void SbFillClick();
    void SbDisassClick();
    void SbPerifStatClick();
    void SbSpecBpClick();
    void CbListChange(bool sourceChanged);
    void ClbBreakPointsClickCheck(int item, bool checked);
    void RefreshBreakpointList();
    void RefreshNestings();

    // ---- Editing ----
    // The value editor on control (a label, the breakpoint list or LblEditLabel for the copy
    // and fill prompts), which stays marked while it is open.
    void OpenValueEditor(int value, QWidget* control, const QString& caption);
    void RegsDblClick(QLabel* sender);   // the registers, stack words and LblMM
    void LblListAddrDblClick();
    void ClbBreakPointsDblClick();
    void FlagsDblClick(QLabel* sender);
    void LblAllRamDblClick();
    void LblRemapDblClick();
    void LblTicksDblClick();
    void LblTicksMouseMove();            // the counter's hint
    // The dump editor over line at address, caret on group; the text editor over count bytes.
    void OpenDumpEditor(uint16_t address, int group, QLabel* line);
    void OpenAsciiEditor(uint16_t address, int position, QLabel* line, int count);
    void OpenInlineAssembler(uint16_t address, bool preload);
    // Enter and Esc of the editors.
    void MeEditValueKeyPress(int key);
    void MeEditDumpKeyPress(int key);
    void MeEditAsciiKeyPress(int key);
    void MeInlineAsmKeyPress(int key);

    // ---- Lines, nesting, wheel, find, menus ----
    // A press remembers the line for a right click or a left double-click; the release acts.
    void LinesMdown(QLabel* sender, Qt::MouseButton button, bool doubleClick, Qt::KeyboardModifiers keys);
    void LinesMup(QLabel* sender, Qt::MouseButton button, Qt::KeyboardModifiers keys, int column);
    void LbNestingsDblClick();
    // delta in eighths of a degree (120 a notch, positive away from the user), position in the
    // window; true when the list moved.
    bool FormMouseWheel(Qt::KeyboardModifiers keys, int delta, const QPoint& position);
    void FindNext(bool fromStart);
    void MiDbgToMClick(int item);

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

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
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
    // Puts the companion window above the debugger, or below it, as PlaceCompanion says.
    void PlaceBeside(QWidget* window);
    void ShowPopup(QLabel* label, const QPoint& at);
    bool EditorKey(QObject* watched, int key);
    bool EditorPress(QObject* watched, int code);
    bool MouseOnLabel(QLabel* label, QEvent* event);
    void StartCopyFill(bool fill, bool countMode);
    void CloseValueEditor(bool stored);
    void CloseLineEditor(QLineEdit* editor, bool stored);
    void EnableLists(bool on);
    void MarkEdited(QWidget* control);
    void ShowListChoice();
    int CharWidth() const;
    // The value editor's caption keeps the width of the widest caption it can show.
    void FitValueEditorRoom();
    // An editor over a line of the list, from its character column, so many characters wide
    // (-1: to the line's end).
    void PlaceOver(QLineEdit* editor, QLabel* line, int column, int characters);

    std::unique_ptr<Debugger> core_;
    std::function<void()> beeper_;
    std::array<DebuggerCompanion*, DebuggerCompanion::kKinds> companions_{};
    // The peripheral-state and special-breakpoint windows that were open when the machine ran.
    std::array<bool, DebuggerCompanion::kKinds> reopen_{};
    TFormDbgBreakpoint* breakpointWindow_ = nullptr;
    TFormDbgFind* findWindow_ = nullptr;
    std::unique_ptr<DebuggerList> list_;
    std::unique_ptr<DebuggerEditing> editing_;
    QWidget* editedControl_ = nullptr;
    int valueTag_ = 0;              // what the value editor edits (DebuggerEditing's Tags)
    bool assemblerPreload_ = false;
    int wheelDelta_ = 0;            // eighths of a degree short of a notch
    bool panelHints_ = false;
    bool refreshingBreakpoints_ = false;
};

// The window created at start-up.
extern TFormDebugger* FormDebugger;
