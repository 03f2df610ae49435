#pragma once
// A window the debugger opens beside itself: the find window, the disassembler, the
// peripheral-state window and the special-breakpoint window. Each registers with
// TFormDebugger::SetCompanion; a kind nobody registered is skipped.
//
// The debugger places the window next to itself when its button opens it, hides it when the
// machine runs (the peripheral-state and special-breakpoint windows come back with the
// debugger when they were open), and tells it when it shows and when the machine stops.

class Debugger;
class QWidget;

class DebuggerCompanion {
public:
    enum Kind : int { kFind, kDisassembler, kPeripheralState, kSpecialBreakpoints, kKinds };

    virtual QWidget* CompanionWindow() = 0;
    // Each showing of the debugger: the radix, letter case and notation, the tables.
    virtual void DebuggerShown(Debugger& debugger) {}
    // The machine stopped in the debugger (a step, a breakpoint, the debugger command).
    virtual void DebuggerStopped(Debugger& debugger) {}

protected:
    ~DebuggerCompanion() = default;
};
