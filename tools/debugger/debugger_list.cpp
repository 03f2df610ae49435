/*
 * Turns the lower list's lines into addresses and a released mouse button into a change of the
 * debugger's state: a PC breakpoint, an editor to open, or following or nesting into an
 * instruction's address operand. Reads of the processor and memory happen inside
 * Debugger::WithMachine, while the list sources, nesting stack and breakpoint table are changed
 * after it returns. The nesting stack lives in the Debugger with its newest entry at index 0:
 * LineReleased shifts the entries up to push, and PopNesting shifts them down to pop. FindNext
 * keeps its position in this object between calls, so repeated calls walk forward until they come
 * back to the start that fromStart or RestartSearch set.
 */
#include "debugger_list.h"

#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "debugger.h"

namespace {

// Character columns of the lines (debugger_text.h):
//   " #1A2B CD0500   call #0005"                          instruction and disassembly lines
//   " #1A2B  #3E #FF #00 #00 #00 #00 #00 #00  >......."   dump lines
//   " #1A2B   32 characters"                              text lines
struct Columns {
    // An inclusive range of character columns on a line.
    int first, last;
    bool Contain(int column) const { return column >= first && column <= last; }
};
constexpr Columns kAddressColumns{0, 6};     // the address with the blanks around it
constexpr Columns kMnemonicColumns{16, 20};
constexpr Columns kOperandColumns{21, 31};
// 32 columns, four per byte group, so a column's group is (column - 8) / 4.
constexpr Columns kDumpBytes{8, 39};         // eight groups of four characters
constexpr Columns kDumpChars{41, 48};
constexpr Columns kTextChars{9, 40};

constexpr int kDumpLineBytes = 8, kTextLineBytes = 32;

}  // namespace

uint16_t DebuggerList::LineAddress(int tag)
{
    uint16_t address = 0;
    // Without a machine the answer stays 0 and the memory is not touched.
    if (d_.HasMachine())
        d_.WithMachine([&] { address = LineAddressLocked(tag); });
    return address;
}

uint16_t DebuggerList::LineAddressLocked(int tag)
{
    ChipMemory& memory = *d_.Memory();
    const uint16_t pc = d_.Cpu()->PC;
    if (tag < kFirstListTag) {
        // Tags 0 and 1 step back two and one instructions from PC, tag 2 is PC itself, and tags 3
        // to 5 step forward one to three instructions.
        if (tag < 2)
            return PrevInstructionAddress(memory, pc, 2 - tag);
        return NextInstructionAddress(memory, pc, tag - 2);
    }
    const int line = tag - kFirstListTag;
    const uint16_t first = d_.ListStart();
    switch (d_.ListType()) {
    case kListDump:
        // Wraps through uint16_t: a list starting at FFF8h puts its second dump line at 0000h.
        return uint16_t(first + kDumpLineBytes * line);
    case kListAscii:
        return uint16_t(first + kTextLineBytes * line);
    default:
        // Disassembly lines are found by walking line instructions from the list's start, since
        // instruction lengths vary.
        return NextInstructionAddress(memory, first, line);
    }
}

// The word a 3-byte instruction carries, or an RST's address.
uint16_t DebuggerList::OperandTarget(uint16_t address, bool& has)
{
    ChipMemory& memory = *d_.Memory();
    const uint8_t op = memory.ReadByte(address);
    has = true;
    // The length table is checked first, so a 3-byte opcode always yields its word and never
    // reaches the RST test.
    if (InstructionLengths[op] == 3)
        return memory.ReadWord(uint16_t(address + 1));
    // Every RST has the pattern 11xxx111, and its address is xxx times 8: CFh (RST 1) gives 0008h.
    if ((op & 0xC7) == 0xC7)
        return op & 0x38;
    has = false;
    return 0;
}

// The selected source, or MEM1 in place of a register, shows target from its start.
void DebuggerList::ShowAt(uint16_t target, int listType)
{
    // A register source has no address of its own to set, so the list switches to MEM1.
    if (d_.SelectedSource() > Debugger::kSourceMem3)
        d_.SelectSource(0);
    ListSource& source = d_.Source(d_.SelectedSource());
    source.memAddress = target;
    source.offset = 0;
    source.listType = listType;
}

DebuggerList::LineAction DebuggerList::LineReleased(int tag, int column, bool leftButton, bool ctrl, bool shift,
                                                    int selectedBreakpoint)
{
    LineAction action;
    // A refused or machineless click returns kNothing and changes nothing.
    if (!d_.CanControl(true, true) || !d_.HasMachine())
        return action;
    const bool upper = tag < kFirstListTag;
    const int type = d_.ListType();
    const bool instructions = upper || type == kListDisassembly;
    bool hasTarget = false;
    uint16_t target = 0, base = 0;
    // The base is read here, before any ShowAt, so a nesting entry records where the list was.
    d_.WithMachine([&] {
        base = d_.ListBaseAddress();
        action.address = LineAddressLocked(tag);
        if (instructions && kOperandColumns.Contain(column))
            target = OperandTarget(action.address, hasTarget);
    });

    if (leftButton && instructions && kAddressColumns.Contain(column)) {
        PcBreakpointTable& table = d_.PcBreakpoints();
        // Selected item n of the list (0 to 5) means slot n + 1; otherwise the first inactive slot
        // from 1 is taken, and slot 0 is never filled here.
        int slot = selectedBreakpoint >= 0 && selectedBreakpoint < 6 ? selectedBreakpoint + 1 : -1;
        for (int n = 1; slot < 0 && n < PcBreakpointTable::kSize; ++n)
            if (!table.Active(n))
                slot = n;
        if (slot < 0)
            return {};
        table[slot].address = action.address;
        table.SetActive(slot, true);
        action.kind = LineAction::kBreakpointSet;
    } else if (leftButton && !upper && type == kListDisassembly && kMnemonicColumns.Contain(column)) {
        action.kind = LineAction::kOpenAssembler;
        // Ctrl asks for the line's instruction to be preloaded into the assembler line.
        action.preload = ctrl;
    } else if (leftButton && !upper && type == kListDump && kDumpBytes.Contain(column)) {
        action.kind = LineAction::kOpenDump;
        // Column 15 gives group (15 - 8) / 4 = 1, the second byte.
        action.position = (column - kDumpBytes.first) / 4;
    } else if (leftButton && !upper && type == kListDump && kDumpChars.Contain(column)) {
        action.kind = LineAction::kOpenAscii;
        action.position = column - kDumpChars.first;
        action.count = kDumpLineBytes;
    } else if (leftButton && !upper && type == kListAscii && kTextChars.Contain(column)) {
        action.kind = LineAction::kOpenAscii;
        action.position = column - kTextChars.first;
        action.count = kTextLineBytes;
    } else if (hasTarget && !leftButton) {
        int& count = d_.NestingCount();
        if (count >= Debugger::kMaxNesting)
            return {};
        auto& nesting = d_.Nesting();
        // Each entry moves up one place so the newest goes to index 0.
        for (int i = count; i > 0; --i)
            nesting[i] = nesting[i - 1];
        const int selected = d_.SelectedSource();
        nesting[0] = {base, d_.Source(selected).offset, selected};
        ++count;
        ShowAt(target, kListDisassembly);
        action.kind = LineAction::kNested;
    } else if (hasTarget) {
        // A left click follows the operand without saving a return place: Ctrl shows it as a dump,
        // Shift as text, otherwise as disassembly.
        ShowAt(target, ctrl ? kListDump : shift ? kListAscii : kListDisassembly);
        action.kind = LineAction::kListChanged;
    }
    return action;
}

bool DebuggerList::PopNesting()
{
    int& count = d_.NestingCount();
    if (!d_.CanControl(true, true) || count == 0)
        return false;
    auto& nesting = d_.Nesting();
    const NestingEntry top = nesting[0];
    --count;
    // Pops index 0 by moving the remaining entries down one place.
    for (int i = 0; i < count; ++i)
        nesting[i] = nesting[i + 1];
    // An entry saved while a register source was selected returns to MEM1, where ShowAt showed the
    // nested target.
    const int source = top.source > Debugger::kSourceMem3 ? 0 : top.source;
    ListSource& s = d_.Source(source);
    s.memAddress = top.base;
    s.offset = top.offset;
    s.listType = kListDisassembly;
    d_.SelectSource(source);
    return true;
}

bool DebuggerList::Scroll(bool awayFromUser, bool shift, bool ctrl)
{
    // Refused while an editor is open (EditorOpen is asked with false) or without a machine.
    if (d_.EditorOpen(false) || !d_.HasMachine())
        return false;
    const int selected = d_.SelectedSource();
    ListSource& source = d_.Source(selected);
    if (shift && ctrl && selected <= Debugger::kSourceMem3) {
        // Away from the user lowers the address by one byte, wrapping through uint16_t.
        source.memAddress = uint16_t(source.memAddress + (awayFromUser ? -1 : 1));
        return true;
    }
    // With Shift alone the step stays one byte whatever the list type.
    int32_t step = 1;
    if (!shift) {
        switch (source.listType) {
        case kListDump:
            step = ctrl ? 10 * kDumpLineBytes : kDumpLineBytes;
            break;
        case kListAscii:
            step = ctrl ? 10 * kTextLineBytes : kTextLineBytes;
            break;
        default: {
            // Ctrl pages by nine instructions, one by default; the distance in bytes depends on
            // the instructions met.
            const int count = ctrl ? 9 : 1;
            d_.WithMachine([&] {
                ChipMemory& memory = *d_.Memory();
                const uint16_t first = d_.ListStart();
                // Distances across the wrap at 0 and at FFFFh.
                step = awayFromUser ? uint16_t(first - PrevInstructionAddress(memory, first, count))
                                    : uint16_t(NextInstructionAddress(memory, first, count) - first);
            });
            break;
        }
        }
    }
    // The bound is checked before storing, so a refused scroll leaves the offset as it was.
    const int32_t offset = source.offset + (awayFromUser ? -step : step);
    if (offset < -32768 || offset > 32768)
        return false;
    source.offset = offset;
    return true;
}

DebuggerList::FindResult DebuggerList::FindNext(bool fromStart, const std::array<uint8_t, 8>& pattern,
                                                const std::array<uint8_t, 8>& mask)
{
    if (!d_.HasMachine())
        return FindResult::kNotFound;
    FindResult result = FindResult::kNotFound;
    int selected = d_.SelectedSource();
    uint16_t base = 0;
    d_.WithMachine([&] {
        base = d_.ListBaseAddress();
        if (fromStart) {
            // A new search makes the base both the start and the current position, and forgets
            // earlier finds.
            searchStart_ = searchPos_ = base;
            searchFound_ = false;
        }
        ChipMemory& memory = *d_.Memory();
        for (;;) {
            // The position moves on before testing, so the next call never finds the same place
            // again.
            ++searchPos_;
            // Once round the whole memory: the start itself is never tested.
            if (searchPos_ == searchStart_) {
                // Coming back to the start ends the round: kWrappedAround if this round found
                // something, else kNotFound.
                result = searchFound_ ? FindResult::kWrappedAround : FindResult::kNotFound;
                return;
            }
            int i = 0;
            // A position matches when each of the 8 bytes agrees with the pattern on the mask's
            // bits; the bytes read wrap past FFFFh.
            while (i < 8 && ((pattern[i] ^ memory.ReadByte((searchPos_ + i) & 0xFFFF)) & mask[i]) == 0)
                ++i;
            if (i == 8) {
                searchFound_ = true;
                result = FindResult::kFound;
                return;
            }
        }
    });
    if (result != FindResult::kFound)
        return result;
    ListSource& source = d_.Source(selected);
    // A MEM source moves its address to the find; a register source keeps its base and takes an
    // offset instead.
    if (selected <= Debugger::kSourceMem3) {
        source.memAddress = searchPos_;
        source.offset = 0;
    } else {
        int32_t offset = int32_t(searchPos_) - base;
        // The offset is folded into -32768..32768: base FFF0h and a find at 0010h give 16 - 65520
        // = -65504, plus 65536 = 32.
        if (offset > 32768)
            offset -= 65536;
        else if (offset < -32768)
            offset += 65536;
        source.offset = offset;
    }
    return result;
}

void DebuggerList::RestartSearch(uint16_t at)
{
    searchStart_ = searchPos_ = at;
    searchFound_ = false;
}

void DebuggerList::ValueToMem(int item, int controlTag)
{
    // Items outside 0..8 are ignored.
    if (!d_.HasMachine() || item < 0 || item > 8)
        return;
    constexpr int kListLabelTag = 6, kFirstStackTag = 7;
    uint16_t x = 0;
    int32_t offset = 0;
    int listType = kListDump;
    d_.WithMachine([&] {
        ChipCpu8080& cpu = *d_.Cpu();
        // Tags 0 to 5 take a register, 7 to 11 the stack words from SP upwards, and 6 the selected
        // source's base, offset and type; any other tag leaves X = 0 and offset 0.
        if (controlTag >= 0 && controlTag < kListLabelTag) {
            x = RegisterValue(cpu, controlTag);
        } else if (controlTag >= kFirstStackTag && controlTag < kFirstStackTag + 5) {
            x = d_.Memory()->ReadWord((cpu.SP + 2 * (controlTag - kFirstStackTag)) & 0xFFFF);
        } else if (controlTag == kListLabelTag) {
            const int selected = d_.SelectedSource();
            x = d_.SourceBase(selected);
            offset = d_.Source(selected).offset;
            listType = d_.Source(selected).listType;
        }
    });
    // item % 3 picks MEM1 to MEM3 and item / 3 the form: item 5 writes X + Offset into MEM3.
    const int target = item % 3;
    ListSource& mem = d_.Source(target);
    switch (item / 3) {
    case 0:   // "MEMn <- X"
        mem.memAddress = x;
        mem.offset = 0;
        break;
    case 1:   // "MEMn <- X + Offset"
        mem.memAddress = uint16_t(x + offset);
        mem.offset = 0;
        break;
    default:  // "MEMn <- X | Offset"
        mem.memAddress = x;
        mem.offset = offset;
        break;
    }
    // A dump unless the list label was the control, which passes on the selected source's list
    // type.
    mem.listType = listType;
    d_.SelectSource(target);
}
