#pragma once
// The peripheral-state window: the timer board's 8253, the tape interface's 8251 and the GPIO
// board's 8255 decoded from their state records (perif_state.h). A fixed-size, read-only
// companion of the debugger: its button shows and hides it beside the debugger, each stop of
// the machine in the debugger refreshes it while it is visible, and it comes back with the
// debugger when it was open before a run.
//
// The main window hands it the chips each time it opens the debugger; the runtime takes them
// away (SetChips with none) before a rebuild deletes them. A view whose chip is absent keeps its
// texts. The chips are read under the debugger's machine lock.

#include <QWidget>

#include <array>

#include "ToolHooks.h"
#include "debugger_companion.h"

class QLabel;

class TFormPerifStat : public QWidget, public PerifStateHook, public DebuggerCompanion {
    Q_OBJECT
public:
    explicit TFormPerifStat(QWidget* parent = nullptr);
    ~TFormPerifStat() override;

    // PerifStateHook
    void SetChips(ChipPIT8253* timer, ChipUSART8251* tape, ChipPIO8255* gpio) override;
    ChipPIT8253* Timer() const { return timer_; }
    ChipUSART8251* Tape() const { return tape_; }
    ChipPIO8255* Gpio() const { return gpio_; }

    // Rewrites the three groups from the chips.
    void RefreshPeripheralState();

    // DebuggerCompanion
    QWidget* CompanionWindow() override { return this; }
    void DebuggerShown(Debugger& debugger) override { debugger_ = &debugger; }
    void DebuggerStopped(Debugger& debugger) override;

    // 8253: per counter the mode, count, preset and gate / clock / output values.
    std::array<QLabel*, 3> LblCMv{}, LblCCv{}, LblCPv{}, LblCXv{};
    // 8251
    QLabel* LblUsartModeVal;
    QLabel* LblUsartFmtVal;
    QLabel* LblUsartFactor;
    QLabel* LblUsartFactorVal;
    QLabel* LblUsartSync;
    QLabel* LblUsartSyncVal;
    QLabel* LblUsartSyncChars;
    QLabel* LblUsartSyncCharsVal;
    QLabel* LblUsartRxEnaDis;
    QLabel* LblUsartRxChar;
    QLabel* LblUsartRxCharVal;
    QLabel* LblUsartRxShift;
    QLabel* LblUsartRxShiftVal;
    QLabel* LblUsartRxRdy;
    QLabel* LblUsartRxErr;
    QLabel* LblUsartTxEnaDis;
    QLabel* LblUsartTxChar;
    QLabel* LblUsartTxCharVal;
    QLabel* LblUsartTxShift;
    QLabel* LblUsartTxShiftVal;
    QLabel* LblUsartTxRdy;
    QLabel* LblUsartRtsCts;
    QLabel* LblUsartDtrDsr;
    QLabel* LblUsartSynBrk;
    // 8255
    QLabel* LblPAmv;
    QLabel* LblPAvv;
    QLabel* LblPAStb;
    QLabel* LblPAAck;
    QLabel* LblPAInteI;
    QLabel* LblPAInteO;
    QLabel* LblPBmv;
    QLabel* LblPBvv;
    QLabel* LblPBStb;
    QLabel* LblPBAck;
    QLabel* LblPBInte;
    QLabel* LblPCmv;
    QLabel* LblPCvv;

private:
    void ShowPit(const uint8_t (&record)[18]);
    void ShowUsart(const uint8_t (&record)[12]);
    void ShowPio(const uint8_t (&record)[10]);

    ChipPIT8253* timer_ = nullptr;
    ChipUSART8251* tape_ = nullptr;
    ChipPIO8255* gpio_ = nullptr;
    Debugger* debugger_ = nullptr;
};

// The window created at start-up.
extern TFormPerifStat* FormPerifStat;
