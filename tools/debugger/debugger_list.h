#pragma once
// Moving around memory in the debugger's lower list, without a window: the address each line
// stands for and what a click on it does (a PC breakpoint, an editor, following or nesting into
// an instruction's address operand), the nesting stack, scrolling by wheel notches and keys,
// finding a byte pattern, and the value menus that copy a register or stack word into MEM1 to
// MEM3.
//
// Lines: the instruction lines i1 to i6 have the Tags 0 to 5, the list lines dump1 to dump10
// the Tags 10 to 19. Positions on a line are character columns of its text (debugger_text.h
// gives the formats): the address column, the mnemonic, the operand, the byte groups and the
// characters of a dump line, the characters of a text line.
//
// GUI thread only; whatever reads the machine goes through Debugger::WithMachine.

#include <array>
#include <cstdint>

class Debugger;

class DebuggerList {
public:
    static constexpr int kFirstListTag = 10;

    explicit DebuggerList(Debugger& debugger) : d_(debugger) {}

    // The address the line of this Tag stands for (0 without a machine).
    uint16_t LineAddress(int tag);

    // What a released mouse button on a line asks the window to do; the breakpoint, follow and
    // nest commands are carried out here.
    struct LineAction {
        enum Kind {
            kNothing,
            kBreakpointSet,   // the breakpoint list changed
            kListChanged,     // followed an operand: the list source, type and address changed
            kNested,          // as kListChanged, and the nesting stack grew
            kOpenAssembler,   // the assembler line at address, preloaded or not
            kOpenDump,        // the dump editor at address, caret on group position
            kOpenAscii,       // the text editor over count bytes at address, caret on position
        };
        Kind kind = kNothing;
        uint16_t address = 0;
        int position = 0;
        int count = 0;
        bool preload = false;
    };
    // Asks CanControl. selectedBreakpoint: the selected item of the PC breakpoint list, or -1.
    LineAction LineReleased(int tag, int column, bool leftButton, bool ctrl, bool shift, int selectedBreakpoint);

    // Back to the place the last nesting left, as disassembly; false when the stack is empty or
    // CanControl refuses.
    bool PopNesting();

    // One notch of the wheel over the list (away from the user: towards lower addresses), or
    // Up, Down, PgUp and PgDn. Shift: a byte; Ctrl: a page (80 or 320 bytes, 9 instructions);
    // Shift and Ctrl over MEM1 to MEM3: that source's address moves by one. False when the
    // offset would leave -32768..32768 or an editor other than the assembler line is open.
    bool Scroll(bool awayFromUser, bool shift, bool ctrl);

    // Searches memory for the pattern (a position whose mask is 0 matches any byte) from the
    // list's base, or from the last find, and shows the find in the list.
    enum class FindResult { kFound, kNotFound, kWrappedAround };
    FindResult FindNext(bool fromStart, const std::array<uint8_t, 8>& pattern, const std::array<uint8_t, 8>& mask);
    // A new MEM address: the next search goes on from there.
    void RestartSearch(uint16_t at);

    // The value menus' items 0 to 8 ("MEMn <- X", "MEMn <- X + Offset", "MEMn <- X | Offset") on
    // the control of this Tag (registers 0-5, the list label 6, stack words 7-11): sets the
    // target source and selects it.
    void ValueToMem(int item, int controlTag);

private:
    uint16_t LineAddressLocked(int tag);
    uint16_t OperandTarget(uint16_t address, bool& has);
    void ShowAt(uint16_t target, int listType);

    Debugger& d_;
    uint16_t searchStart_ = 0, searchPos_ = 0;
    bool searchFound_ = false;
};
