#pragma once
// The special-breakpoint window: the five memory breakpoints (address, byte or word) and the
// five I/O breakpoints (port, mask, in, out or both) of the debugger, edited in place. Every
// change reaches the debugger's tables at once; there is no OK button. A text that is no
// number of its field's width changes nothing and stays as typed.

#include <QWidget>

#include <array>

#include "breakpoints.h"
#include "debugger_companion.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TFormDbgBreakpoint : public QWidget, public DebuggerCompanion {
    Q_OBJECT
public:
    static constexpr int kRows = 5;

    explicit TFormDbgBreakpoint(QWidget* parent = nullptr);

    // The debugger's tables, edited from now on.
    void SetTables(IoBreakpointTable* io, MemBreakpointTable* mem);
    // Sets the fields' radix and shows the tables again.
    void SetRadix(bool decimal);
    void RefreshFromTables();

    // DebuggerCompanion
    QWidget* CompanionWindow() override { return this; }
    void DebuggerShown(Debugger& debugger) override;

    // ---- Handlers, row 0 to 4 ----
    void CheckActiveBpMemClick(int row);
    void MeAdrBpMemChange(int row);
    void CbTypeBpMemSelect(int row);
    void CheckActiveBpIoClick(int row);
    void MePortBpIoChange(int row);
    void MeMaskBpIoChange(int row);
    void CbTypeBpIoSelect(int row);

    std::array<QCheckBox*, kRows> CheckActiveBpMem{};
    std::array<QLineEdit*, kRows> MeAdrBpMem{};
    std::array<QComboBox*, kRows> CbTypeBpMem{};
    std::array<QCheckBox*, kRows> CheckActiveBpIo{};
    std::array<QLineEdit*, kRows> MePortBpIo{};
    std::array<QLineEdit*, kRows> MeMaskBpIo{};
    std::array<QComboBox*, kRows> CbTypeBpIo{};

private:
    void EnableRow(int row);

    IoBreakpointTable* io_ = nullptr;
    MemBreakpointTable* mem_ = nullptr;
    bool decimal_ = false;
};
