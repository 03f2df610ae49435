#pragma once
// The debugger's editing commands without a window: the value editor's targets and prompts
// (registers, stack words, the paging port, MEM addresses, PC breakpoints, and the prompts of
// copy and fill), the dump and text editors of a list line, the assembler line, the flags, the
// cycle counter and the memory-map switches "All RAM" and "Remap".
//
// The value editor edits the value of a control by its Tag:
//   0-5     the register pairs AF, BC, DE, HL, PC, SP
//   6       the address of MEM1, MEM2 or MEM3, whichever the list shows
//   7-11    the word at SP + 2k, k = Tag - 7
//   12      the paging port of the 256 KB extension (0 to 127)
//   21-26   the address of PC breakpoint Tag - 20
//   980-983 copy: start, end, count, destination; 990-993 fill: start, end, count, byte
// Numbers are read in the debugger's radix ("#" and four hexadecimal digits, or decimal).
// Every address formed by adding is taken modulo 64 KB, so an editor writes the bytes its line
// shows. Writes go through the memory map: ROM stays as it is.
//
// GUI thread only; whatever reads or writes the machine goes through Debugger::WithMachine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Debugger;
class DebuggerList;

class DebuggerEditing {
public:
    static constexpr int kTagListAddress = 6, kTagFirstStack = 7, kTagPaging = 12, kTagFirstBreakpoint = 21;
    static constexpr int kCopyStart = 980, kFillStart = 990;   // + 1 end, + 2 count, + 3 destination or byte
    static constexpr int kAssemblerPrefix = 7;                  // "#1A2B" and two blanks

    DebuggerEditing(Debugger& debugger, DebuggerList& list) : d_(debugger), list_(list) {}

    // ---- Value editor ----
    struct Prompt {
        int tag = 0;
        int value = 0;
        std::string caption;   // "AF:", "(SP+2):", "MEM1:", "MM:", "BP3:" or a prompt's text
    };
    // What the editor opens with for the control of this Tag (0 to 26); none when there is
    // nothing to edit (no machine, a register as the list's source).
    std::optional<Prompt> ValuePrompt(int tag);
    // Every caption the value editor can show, the prompts in the loaded language.
    static std::vector<std::string> Captions();
    // The first prompt of copy or fill; countMode asks a count, else an end address.
    Prompt StartCopyFill(bool fill, bool countMode);
    struct Answer {
        enum Kind { kStored, kRefused, kNextPrompt } kind = kRefused;
        Prompt next;   // with kNextPrompt
    };
    // Enter on the value editor's text: a value that is no number, a paging value above 127,
    // an end below the start or a fill byte above 255 is refused.
    Answer EnterValue(int tag, std::string_view text);

    // ---- Flags, counter, memory-map switches (each asks CanControl but the counter) ----
    // Tag 0 S, 1 Z, 2 AC, 3 P, 4 CY, 5 the interrupt-enable flip-flop.
    bool ToggleFlag(int tag);
    void ClearCycleCounter();
    // The emulated processor itself runs MVI A,n and OUT F7h at address 0, so the system port and
    // the map change together; registers, flip-flops, counters and the bytes at 0-3 are put back.
    // Nothing happens while the reset map is on, or for "Remap" on another model than the Consul.
    bool SwitchAllRam();
    bool SwitchRemap();

    // ---- Dump and text editors ----
    // "#3E #FF ..." or "062 255 ...": the eight bytes at address.
    std::string DumpEditorText(uint16_t address);
    struct DumpAnswer {
        enum Kind { kWritten, kTooFew, kTooLarge } kind = kTooFew;
        int group = 0;   // with kTooLarge: the first group above 255
    };
    DumpAnswer EnterDump(uint16_t address, std::string_view text);
    // count (8 or 32) bytes as characters, "." for those outside 20h-7Eh.
    std::string AsciiEditorText(uint16_t address, int count);
    // Each character is written as its code, but a "." over a byte outside 20h-7Eh keeps that
    // byte.
    void EnterAscii(uint16_t address, std::string_view text);

    // ---- Assembler line: the address, two blanks, then the instruction typed ----
    std::string AssemblerPrefix(uint16_t address) const;
    int AssemblerWidth() const;   // characters typed: 13 Intel, 15 Zilog
    // The instruction at address as the list shows it, without its leading column.
    std::string AssemblerPreload(uint16_t address);
    struct AssemblerAnswer {
        int error = -1;         // the position in the typed text at which it was refused
        uint16_t next = 0;      // else the address after the new instruction
    };
    AssemblerAnswer EnterAssembler(uint16_t address, std::string_view typed);

private:
    bool SwitchMap(bool remap);
    Prompt NextPrompt(int tag) const;

    Debugger& d_;
    DebuggerList& list_;
    int copyFrom_ = 0, copyEnd_ = 0;
    bool countMode_ = true;
};

// The tick counter's hint: the time the low 31 bits of the cycle counter stand for at
// 2.048 MHz, "%.3f" and the unit (µs, ms, s, m, h).
std::string CycleTimeText(int32_t totalCycles);
